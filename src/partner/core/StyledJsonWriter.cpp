#include "core/StyledJsonWriter.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

class StyledText {
 public:
  explicit StyledText(std::string* out) : m_out(*out) {}

  // False when a comment was met; the text is then incomplete.
  bool Value(const Json::Value& value) {
    if (HasComment(value)) return false;
    switch (value.type()) {
      case Json::nullValue:
        m_out += "null";
        return true;
      case Json::intValue:
        Number(value.asLargestInt());
        return true;
      case Json::uintValue:
        Number(value.asLargestUInt());
        return true;
      case Json::realValue:
        m_out += Json::valueToString(value.asDouble(), 17, Json::PrecisionType::significantDigits);
        return true;
      case Json::stringValue: {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (value.getString(&begin, &end)) Quoted(std::string_view(begin, static_cast<size_t>(end - begin)));
        return true;
      }
      case Json::booleanValue:
        m_out += value.asBool() ? "true" : "false";
        return true;
      case Json::arrayValue:
        return Array(value);
      case Json::objectValue:
        return Object(value);
    }
    return true;
  }

 private:
  static bool HasComment(const Json::Value& value) {
    return value.hasComment(Json::commentBefore) || value.hasComment(Json::commentAfterOnSameLine) ||
           value.hasComment(Json::commentAfter);
  }

  template <typename Integer>
  void Number(Integer number) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof(digits), number);
    m_out.append(digits, result.ptr);
  }

  // True when one of the eight bytes of word is a control byte, '"' or '\\' (those a text escapes).
  static bool AnyToEscape(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    auto anyZero = [](uint64_t x) { return ((x - kOnes) & ~x & kHigh) != 0; };
    return ((word - kOnes * 0x20) & ~word & kHigh) != 0 || anyZero(word ^ (kOnes * '"')) ||
           anyZero(word ^ (kOnes * '\\'));
  }

  void Quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    m_out += '"';
    size_t plain = 0;  // start of the bytes not yet copied
    size_t i = 0;
    while (i < text.size()) {
      // Texts are mostly plain: eight bytes are looked at at once.
      if (text.size() - i >= 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof(word));
        if (!AnyToEscape(word)) {
          i += 8;
          continue;
        }
      }
      const unsigned char c = static_cast<unsigned char>(text[i++]);
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      m_out.append(text.data() + plain, i - 1 - plain);
      plain = i;
      switch (c) {
        case '"':
          m_out += "\\\"";
          break;
        case '\\':
          m_out += "\\\\";
          break;
        case '\b':
          m_out += "\\b";
          break;
        case '\f':
          m_out += "\\f";
          break;
        case '\n':
          m_out += "\\n";
          break;
        case '\r':
          m_out += "\\r";
          break;
        case '\t':
          m_out += "\\t";
          break;
        default:
          m_out += "\\u00";
          m_out += kHex[c >> 4];
          m_out += kHex[c & 0xF];
          break;
      }
    }
    m_out.append(text.data() + plain, text.size() - plain);
    m_out += '"';
  }

  // An opening or closing bracket, or a member's name, starts a line of its own unless the line
  // was just begun for it (the root, or an element of an array).
  void OnNewLine() {
    if (!m_atLineStart) {
      m_out += '\n';
      m_out += m_indent;
    }
    m_atLineStart = false;
  }

  bool Array(const Json::Value& array) {
    if (array.empty()) {
      m_out += "[]";
      return true;
    }
    OnNewLine();
    m_out += '[';
    m_indent += '\t';
    // Walked in index order without a lookup per element.
    for (auto it = array.begin(), end = array.end(); it != end;) {
      if (!m_atLineStart) {
        m_out += '\n';
        m_out += m_indent;
      }
      m_atLineStart = true;
      if (!Value(*it)) return false;
      m_atLineStart = false;
      if (++it != end) m_out += ',';
    }
    m_indent.pop_back();
    OnNewLine();
    m_out += ']';
    return true;
  }

  bool Object(const Json::Value& object) {
    if (object.empty()) {
      m_out += "{}";
      return true;
    }
    OnNewLine();
    m_out += '{';
    m_indent += '\t';
    // The members in the tree's own (sorted) order, as the library writes them.
    for (auto it = object.begin(), end = object.end(); it != end;) {
      const char* nameEnd = nullptr;
      const char* name = it.memberName(&nameEnd);
      OnNewLine();
      Quoted(std::string_view(name, static_cast<size_t>(nameEnd - name)));
      m_out += " : ";
      if (!Value(*it)) return false;
      if (++it != end) m_out += ',';
    }
    m_indent.pop_back();
    OnNewLine();
    m_out += '}';
    return true;
  }

  std::string& m_out;
  std::string m_indent;
  bool m_atLineStart = true;  // the root's bracket starts the text
};

}  // namespace

bool AppendStyledJson(const Json::Value& root, std::string* out) {
  if (!out) return false;
  const size_t before = out->size();
  if (StyledText(out).Value(root)) return true;
  out->resize(before);
  return false;
}
