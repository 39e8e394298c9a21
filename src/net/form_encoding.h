#pragma once
/// Bodies of the form posts sent to the proofing service.
#include <string>
#include <string_view>

namespace qm::net {

/// Percent-encodes a form value. Letters, digits and "-._~" stay as they are,
/// so a value made only of those goes on the wire unchanged; everything else
/// ("&", "+", "=", "%", blanks, bytes above 127) becomes "%XX". A password or
/// comment holding such characters therefore reaches the service intact.
std::string encodeFormValue(std::string_view value);

/// Builds "key=value&key=value" bodies in the order the fields are added,
/// encoding each value.
class FormBody {
public:
    FormBody& add(std::string_view key, std::string_view value);
    FormBody& add(std::string_view key, long long value);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

/// Decodes an "application/x-www-form-urlencoded" value ("+" is a blank).
/// Malformed escapes are kept as they are.
std::string decodeFormValue(std::string_view value);

/// A form body's text with the values of "pass=" and "npass=" replaced by
/// "*****", for anything that may be logged or shown.
std::string withoutPassword(std::string_view formText);

}  // namespace qm::net
