#pragma once

namespace tessaly {

// The application's title: the title of every message box. Windows show their own captions;
// no display name is set on the application, so nothing is appended to them.
inline constexpr char kApplicationTitle[] = "Tessaly Ver 1.30";

} // namespace tessaly
