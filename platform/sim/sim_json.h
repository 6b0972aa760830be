// SPDX-License-Identifier: GPL-3.0-or-later
// A small JSON reader that remembers the line of every value, so that the
// simulated network can name the line of whatever it does not accept.
#pragma once

#include <string>
#include <vector>

namespace tolvane::sim::json {

struct Member;

struct Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  int line = 0;
  bool boolean = false;
  // A string's text (valid UTF-8 without zero characters), or a number as
  // written.
  std::string text;
  std::vector<Value> items;     // Array
  std::vector<Member> members;  // Object, in the order written
};

struct Member {
  std::string key;
  Value value;
};

struct ParseError {
  int line = 0;
  std::string path;  // where the fault is, "computers[0].name"; may be empty
  std::string message;
};

// Strict JSON (RFC 8259); a field given twice in one object is a fault too.
bool Parse(const std::string& text, Value& value, ParseError& error);

}  // namespace tolvane::sim::json
