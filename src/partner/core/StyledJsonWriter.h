// The JSON files' text layout, written straight into a string: the JSON library's styled stream
// layout with one tab per level, members sorted, every text as its bytes. It writes the same
// bytes as the library's own writer (a test holds the two together) several times faster, since
// every setter rewrites the whole settings file.
//
// Threads: any thread.
#pragma once

#include <json/json.h>

#include <string>

// Appends the text of root, without a line feed at the end. False, with out as it was, when some
// value of the tree carries a comment: the library's writer then keeps the comments in place.
bool AppendStyledJson(const Json::Value& root, std::string* out);
