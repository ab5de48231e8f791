/*
 * Converts between code page 932 and UTF-8 through iconv. Both decoding functions share one loop,
 * `walk`, which cuts the input into characters, offers each to a policy's `pre`, then to
 * `convert_char`, and leaves failures to the policy's `bad`. Encoding has no such loop: the whole
 * string goes through one `Converter` and fails as a whole. The converters belong to the calling
 * thread, so they need no lock.
 */
#include "text/Cp932.h"

#include "text/SjisString.h"

#include <cerrno>
#include <iconv.h>

namespace tessaly {
namespace {

// One iconv descriptor per direction and thread, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts the whole input; false when any of it does not convert.
    bool convert(std::string_view in, std::string& out) {
        if (!valid())
            return false;
        // Puts the descriptor back in its initial state, since an earlier call may have returned
        // in the middle of its input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t src_left = in.size();
        char buffer[256];
        while (src_left > 0) {
            char* dst = buffer;
            std::size_t dst_left = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &src_left, &dst, &dst_left);
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            // E2BIG only means that `buffer` is full: `src` has moved on, and the next round takes
            // the rest. Other errors end the call with the text converted so far still in `out`,
            // so callers must drop it on false.
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return false;
        }
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        // With no input but an output buffer, iconv writes what is still owed to bring the output
        // to its initial state.
        if (iconv(cd_, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1))
            return false;
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        return true;
    }

private:
    iconv_t cd_;
};

Converter& to_utf8() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}
Converter& from_utf8() {
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

// Three bytes are the longest form written, so `cp` must not pass U+FFFF. U+FF61 becomes EF BD A1.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void append_escape(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : bytes) {
        // Without the unsigned cast a byte from 0x80 up could be negative and index outside
        // `kHex`.
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
}

// Converts one character (one or two bytes); false when it has no Unicode form.
bool convert_char(std::string_view ch, std::string& out) {
    const auto b = static_cast<unsigned char>(ch[0]);
    // ASCII bypasses iconv, so 0x5C and 0x7E keep their values whatever its table says.
    if (ch.size() == 1 && b < 0x80) {
        out += static_cast<char>(b);
        return true;
    }
    // The two blocks run in step: 0xB1 is 0x10 past 0xA1 and gives U+FF71.
    if (ch.size() == 1 && b >= 0xA1 && b <= 0xDF) {
        append_utf8(out, U'\uFF61' + (b - 0xA1)); // half-width katakana block
        return true;
    }
    std::string converted;
    if (!to_utf8().convert(ch, converted))
        return false;
    out += converted;
    return true;
}

template <typename OnBad> std::string walk(std::string_view cp932, OnBad on_bad) {
    std::string out;
    out.reserve(cp932.size() + cp932.size() / 2);
    std::size_t i = 0;
    while (i < cp932.size()) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        // A lead byte that is last, or stands before a zero byte, is taken alone; the zero is then
        // read as its own character.
        const std::size_t len =
            (IsSjisLeadByte(b) && i + 1 < cp932.size() && cp932[i + 1] != '\0') ? 2 : 1;
        const std::string_view ch = cp932.substr(i, len);
        const std::size_t mark = out.size();
        // True from `pre` means that it has written the output itself, so conversion is skipped.
        if (!on_bad.pre(ch, out) && !convert_char(ch, out)) {
            out.resize(mark);
            on_bad.bad(ch, out);
        }
        i += len;
    }
    return out;
}

} // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
    struct {
        bool pre(std::string_view, std::string&) { return false; }
        void bad(std::string_view, std::string& out) { out += "\xEF\xBF\xBD"; }
    } policy;
    return walk(cp932, policy);
}

std::string Cp932ToEscapedUtf8(std::string_view cp932, bool escape_controls) {
    struct Policy {
        bool controls;
        bool pre(std::string_view ch, std::string& out) {
            const auto b = static_cast<unsigned char>(ch[0]);
            // '%' is escaped whatever `controls` says, so a literal "%41" becomes "%2541" and
            // can't be mistaken for an escaped byte.
            if (ch.size() == 1 && (b == '%' || (controls && (b < 0x20 || b == 0x7F)))) {
                append_escape(out, ch);
                return true;
            }
            return false;
        }
        void bad(std::string_view ch, std::string& out) { append_escape(out, ch); }
    } policy{escape_controls};
    return walk(cp932, policy);
}

std::optional<std::string> Utf8ToCp932(std::string_view utf8) {
    std::string out;
    if (!from_utf8().convert(utf8, out))
        return std::nullopt;
    return out;
}

} // namespace tessaly
