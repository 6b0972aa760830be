// SPDX-License-Identifier: GPL-3.0-or-later
// The JSON reader: values with the line each stands on, strings decoded to
// UTF-8, depth bounded.

#include "platform/sim/sim_json.h"

#include <cstdint>
#include <unordered_set>

#include "platform/base/utf8.h"

namespace tolvane::sim::json {
namespace {

// Deep enough for any network description, shallow enough that a hostile
// file cannot exhaust the stack.
constexpr int kMaxDepth = 64;
// As many values as a network description of thousands of services holds
// (the demo network has about a thousand), few enough that a hostile file
// within the size bound cannot take more than some 150 MB to hold.
constexpr std::size_t kMaxValues = 1000000;

class Parser {
 public:
  Parser(const std::string& text, ParseError& error) : m_text(text), m_error(error) {}

  bool Document(Value& value) {
    if (!ParseValue(value, "", 0)) return false;
    SkipSpace();
    if (m_pos != m_text.size()) {
      return Fail("", "unexpected text after the end of the document");
    }
    return true;
  }

 private:
  bool Fail(const std::string& path, const std::string& message) {
    m_error.line = m_line;
    m_error.path = path;
    m_error.message = message;
    return false;
  }

  bool AtEnd() const { return m_pos >= m_text.size(); }
  char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

  void SkipSpace() {
    while (!AtEnd()) {
      char c = m_text[m_pos];
      if (c == '\n') {
        ++m_line;
      } else if (c != ' ' && c != '\t' && c != '\r') {
        return;
      }
      ++m_pos;
    }
  }

  static std::string Join(const std::string& path, const std::string& key) {
    return path.empty() ? key : path + "." + key;
  }

  bool ParseValue(Value& value, const std::string& path, int depth) {
    if (++m_values > kMaxValues) return Fail(path, "more values than a network file holds");
    SkipSpace();
    value.line = m_line;
    if (AtEnd()) return Fail(path, "expected a value, found the end of the file");
    char c = Peek();
    switch (c) {
      case '{':
        return ParseObject(value, path, depth);
      case '[':
        return ParseArray(value, path, depth);
      case '"':
        value.kind = Value::Kind::String;
        return ParseString(value.text, path);
      case 't':
      case 'f':
      case 'n':
        return ParseLiteral(value, path);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(value, path);
        return Fail(path, std::string("expected a value, found '") + c + "'");
    }
  }

  bool ParseObject(Value& value, const std::string& path, int depth) {
    if (depth >= kMaxDepth) return Fail(path, "nested too deeply");
    value.kind = Value::Kind::Object;
    ++m_pos;  // '{'
    SkipSpace();
    if (Peek() == '}') {
      ++m_pos;
      return true;
    }
    // The names seen so far, so that a repeated one is found at once however
    // many fields the object has.
    std::unordered_set<std::string> names;
    while (true) {
      SkipSpace();
      if (Peek() != '"') {
        if (Peek() == '}') return Fail(path, "a comma before '}' is not allowed");
        return Fail(path, "expected a field name in double quotes");
      }
      Member member;
      if (!ParseString(member.key, path)) return false;
      std::string memberPath = Join(path, member.key);
      if (!names.insert(member.key).second) return Fail(memberPath, "field given twice");
      SkipSpace();
      if (Peek() != ':') return Fail(memberPath, "expected ':' after the field name");
      ++m_pos;
      if (!ParseValue(member.value, memberPath, depth + 1)) return false;
      value.members.push_back(std::move(member));
      SkipSpace();
      if (Peek() == ',') {
        ++m_pos;
        continue;
      }
      if (Peek() == '}') {
        ++m_pos;
        return true;
      }
      return Fail(memberPath, "expected ',' or '}' after the value");
    }
  }

  bool ParseArray(Value& value, const std::string& path, int depth) {
    if (depth >= kMaxDepth) return Fail(path, "nested too deeply");
    value.kind = Value::Kind::Array;
    ++m_pos;  // '['
    SkipSpace();
    if (Peek() == ']') {
      ++m_pos;
      return true;
    }
    while (true) {
      std::string itemPath = path + "[" + std::to_string(value.items.size()) + "]";
      SkipSpace();
      if (Peek() == ']') return Fail(itemPath, "a comma before ']' is not allowed");
      Value item;
      if (!ParseValue(item, itemPath, depth + 1)) return false;
      value.items.push_back(std::move(item));
      SkipSpace();
      if (Peek() == ',') {
        ++m_pos;
        continue;
      }
      if (Peek() == ']') {
        ++m_pos;
        return true;
      }
      return Fail(itemPath, "expected ',' or ']' after the value");
    }
  }

  bool ParseLiteral(Value& value, const std::string& path) {
    for (const char* word : {"true", "false", "null"}) {
      std::string w(word);
      if (m_text.compare(m_pos, w.size(), w) == 0) {
        m_pos += w.size();
        if (w == "null") {
          value.kind = Value::Kind::Null;
        } else {
          value.kind = Value::Kind::Bool;
          value.boolean = w == "true";
        }
        return true;
      }
    }
    return Fail(path, "expected a value (true, false and null are written in small letters)");
  }

  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

  bool ParseNumber(Value& value, const std::string& path) {
    std::size_t start = m_pos;
    if (Peek() == '-') ++m_pos;
    if (Peek() == '0') {
      ++m_pos;
    } else if (IsDigit(Peek())) {
      while (IsDigit(Peek())) ++m_pos;
    } else {
      return Fail(path, "expected a digit after '-'");
    }
    if (Peek() == '.') {
      ++m_pos;
      if (!IsDigit(Peek())) return Fail(path, "expected a digit after '.'");
      while (IsDigit(Peek())) ++m_pos;
    }
    if (Peek() == 'e' || Peek() == 'E') {
      ++m_pos;
      if (Peek() == '+' || Peek() == '-') ++m_pos;
      if (!IsDigit(Peek())) return Fail(path, "expected a digit in the exponent");
      while (IsDigit(Peek())) ++m_pos;
    }
    if (IsDigit(Peek())) return Fail(path, "a number may not begin with 0");
    value.kind = Value::Kind::Number;
    value.text = m_text.substr(start, m_pos - start);
    return true;
  }

  bool ParseHex4(std::uint32_t& code, const std::string& path) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      char c = Peek();
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail(path, "expected four hex digits after \\u");
      code = code * 16 + static_cast<std::uint32_t>(digit);
      ++m_pos;
    }
    return true;
  }

  bool ParseEscape(std::string& out, const std::string& path) {
    char c = Peek();
    ++m_pos;
    switch (c) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u':
        break;
      default:
        return Fail(path,
                    std::string("unknown escape \\") + c + " (a backslash itself is written \\\\)");
    }
    std::uint32_t code = 0;
    if (!ParseHex4(code, path)) return false;
    if (code >= 0xDC00 && code <= 0xDFFF) {
      return Fail(path, "a low surrogate \\u escape without a high one before it");
    }
    if (code >= 0xD800 && code <= 0xDBFF) {
      if (m_text.compare(m_pos, 2, "\\u") != 0) {
        return Fail(path, "a high surrogate \\u escape without a low one after it");
      }
      m_pos += 2;
      std::uint32_t low = 0;
      if (!ParseHex4(low, path)) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        return Fail(path, "a high surrogate \\u escape without a low one after it");
      }
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    if (code == 0) return Fail(path, "a zero character cannot be part of a text");
    text::AppendUtf8(out, code);
    return true;
  }

  // Copies one UTF-8 sequence, refusing overlong forms, surrogates and code
  // points beyond U+10FFFF.
  bool CopyUtf8(std::string& out, const std::string& path) {
    auto byte = [&](std::size_t i) {
      return static_cast<unsigned char>(i < m_text.size() ? m_text[i] : 0);
    };
    unsigned char lead = byte(m_pos);
    int length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return Fail(path, "the text is not valid UTF-8");
    }
    for (int i = 1; i < length; ++i) {
      unsigned char next = byte(m_pos + static_cast<std::size_t>(i));
      if ((next & 0xC0) != 0x80) return Fail(path, "the text is not valid UTF-8");
      code = (code << 6) | (next & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return Fail(path, "the text is not valid UTF-8");
    }
    out.append(m_text, m_pos, static_cast<std::size_t>(length));
    m_pos += static_cast<std::size_t>(length);
    return true;
  }

  bool ParseString(std::string& out, const std::string& path) {
    ++m_pos;  // '"'
    out.clear();
    while (true) {
      if (AtEnd()) return Fail(path, "a text without its closing '\"'");
      unsigned char c = static_cast<unsigned char>(m_text[m_pos]);
      if (c == '"') {
        ++m_pos;
        return true;
      }
      if (c == '\\') {
        ++m_pos;
        if (!ParseEscape(out, path)) return false;
      } else if (c < 0x20) {
        if (c == '\n') return Fail(path, "a text without its closing '\"' on its line");
        return Fail(path, "a control character in a text (write it as an escape)");
      } else if (c < 0x80) {
        out += static_cast<char>(c);
        ++m_pos;
      } else if (!CopyUtf8(out, path)) {
        return false;
      }
    }
  }

  const std::string& m_text;
  ParseError& m_error;
  std::size_t m_values = 0;
  std::size_t m_pos = 0;
  int m_line = 1;
};

}  // namespace

bool Parse(const std::string& text, Value& value, ParseError& error) {
  value = Value{};
  return Parser(text, error).Document(value);
}

}  // namespace tolvane::sim::json
