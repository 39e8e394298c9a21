/*
 * Turns text into and out of percent-encoded form values, joins encoded fields into a body, and
 * masks password fields in a body for display. FormBody only appends, so each field keeps the
 * place and order in which it was added.
 */
#include "net/form_encoding.h"

namespace qm::net {

namespace {

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string encodeFormValue(std::string_view value)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (char ch : value) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out += ch;
        } else {
            out += '%';
            // Two upper-case hex digits of the byte, high half first: a blank (32) becomes "%20"
            // and "&" (38) becomes "%26".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string decodeFormValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        // Only decoding treats "+" as a blank; encodeFormValue writes a blank as "%20".
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
                   hexValue(value[i + 2]) >= 0) {
            // Two valid hex digits make one byte, e.g. "%2B" gives "+"; i += 2 together with the
            // loop's ++i steps past the whole three-character escape.
            out += char(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

FormBody& FormBody::add(std::string_view key, std::string_view value)
{
    if (!text_.empty())
        text_ += '&';
    // Keys are written as given; only values pass through encodeFormValue.
    text_.append(key);
    text_ += '=';
    text_ += encodeFormValue(value);
    return *this;
}

FormBody& FormBody::add(std::string_view key, long long value) { return add(key, std::to_string(value)); }

std::string withoutPassword(std::string_view formText)
{
    std::string out;
    std::size_t pos = 0;
    // The "<=" lets the field after the last "&", even an empty one, be handled; pos then moves
    // past the end and the loop stops.
    while (pos <= formText.size()) {
        std::size_t end = formText.find('&', pos);
        if (end == std::string_view::npos)
            end = formText.size();
        std::string_view field = formText.substr(pos, end - pos);
        // Puts back the "&" before every field but the first, so "a=1&&b=2" keeps its empty field
        // and comes out unchanged.
        if (!out.empty() || pos > 0)
            out += '&';
        // Example: "user=u&pass=x%26y" gives "user=u&pass=*****"; only the value is replaced, the
        // key and "=" stay.
        if (field.starts_with("pass=") || field.starts_with("npass="))
            out.append(field.substr(0, field.find('=') + 1)).append("*****");
        else
            out.append(field);
        pos = end + 1;
    }
    return out;
}

}  // namespace qm::net
