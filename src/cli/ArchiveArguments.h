#pragma once

// The archives of `list` and `extract`: several may be given; those of one set are taken as one
// set, numbered by link number, the others one after another.

#include "archive/ArchiveSet.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::cli {

// Splits the positional arguments of a command that takes ARCHIVE... [ENTRY...]: the first
// argument and every one after it that is named as an archive (.ALD, or .DAT with CG or DISK)
// are archives, the rest from the first other one on are ENTRY arguments.
void SplitArchiveArguments(const std::vector<std::string>& positional,
                           std::vector<std::string>& archives, std::vector<std::string>& entries);

// The archives to work on, in groups as `GroupVolumes` makes them; with `siblings` every
// volume found beside a given one joins its group.
std::vector<std::vector<std::filesystem::path>>
ArchiveGroups(const std::vector<std::string>& archives, bool siblings);

// Opens the volumes of one group, each read as the layout --kind gave (`kind`, "ald", "cg" or
// "disk") whatever its name, or as its name tells when `kind` is empty; a file that is no
// archive or cannot be opened is a `CommandFailure` with the usage code, as for one archive.
ArchiveSet OpenArchiveSet(const std::vector<std::filesystem::path>& paths,
                          const std::string& kind = {});

// The heading line of a group among several ("A.ALD + B.ALD:"), and its name in messages.
std::string GroupName(const ArchiveSet& set);

// Prints the set's problems as warnings. For a single volume only a link table that names
// something is judged; one that names other volumes gets a note naming them and --set, or,
// when `looked_beside` (--set was given and found none of them), saying so.
void ReportSetProblems(const ArchiveSet& set, bool looked_beside);

// The entries of a set of several volumes that the ENTRY arguments select, in the order given,
// each once: a decimal number selects that link number, anything else every entry whose listed
// name equals it, ASCII case ignored, or when none does, every entry whose name matches it as a
// shell-style pattern, as `SelectEntries` does (entries missing or unreadable are never
// matched by name). No arguments select every link number. An argument that matches nothing
// is a `CommandFailure` with the usage code.
std::vector<const SetEntry*> SelectSetEntries(const ArchiveSet& set,
                                              const std::vector<std::string>& args);

// A Windows FILETIME as UTC, "2004-03-01T12:00:00Z".
std::string FileTimeText(std::uint64_t filetime);

} // namespace tessaly::cli
