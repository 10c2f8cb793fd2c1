// Reading and writing record fields as JSON members. A member that is absent, null, or of a type
// that cannot stand for the field (a text where a number belongs, a number out of range, an array or
// object) reads as absent, so a malformed file never throws out of a reader. Writers replace a
// container of the wrong type by one of the right type before they assign into it.
//
// Threads: any thread; the values belong to the caller.
#pragma once

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// ---- scalar reads ----
std::optional<int32_t> JsonToInt(const Json::Value& value);
std::optional<uint32_t> JsonToUInt(const Json::Value& value);
std::optional<bool> JsonToBool(const Json::Value& value);
std::optional<std::string> JsonToText(const Json::Value& value);

// ---- containers ----
// The member of an object, or a null value when `object` is no object or lacks it.
const Json::Value& JsonMember(const Json::Value& object, const char* key);
// The element of an array, or a null value when `array` is no array or is shorter.
const Json::Value& JsonElement(const Json::Value& array, Json::ArrayIndex index);
// The member (or element) for writing, made an empty object or array when it is anything else.
Json::Value& JsonObjectForWrite(Json::Value& parent, const char* key);
Json::Value& JsonArrayForWrite(Json::Value& parent, const char* key);
Json::Value& JsonObjectElementForWrite(Json::Value& array, Json::ArrayIndex index);

// ---- record fields described by a table ----
enum class FieldKind {
  kInt,   // int32_t, JSON integer
  kUInt,  // uint32_t, JSON unsigned integer
  kBool,  // bool, JSON boolean
  kText,  // wchar_t[capacity], JSON string in the ANSI code page
};

struct FieldSpec {
  const char* key;
  FieldKind kind;
  size_t offset;                                       // of the field in its record
  size_t capacity = 0;                                 // characters of a text field, terminator included
  std::optional<int32_t> defaultValue = std::nullopt;  // an int field's value when the member reads as absent
};

// Every field from the object's member of its key: absent members give the field's default, else 0,
// false or the empty text. Texts are converted from CP_ACP and cut to the buffer.
void ReadFields(const Json::Value& object, const FieldSpec* fields, size_t count, void* record);
// Every field into the object's member of its key (the object must be an object). Texts are
// converted to CP_THREAD_ACP.
void WriteFields(Json::Value& object, const FieldSpec* fields, size_t count, const void* record);

template <size_t N>
void ReadFields(const Json::Value& object, const FieldSpec (&fields)[N], void* record) {
  ReadFields(object, fields, N, record);
}
template <size_t N>
void WriteFields(Json::Value& object, const FieldSpec (&fields)[N], const void* record) {
  WriteFields(object, fields, N, record);
}

// A text field read or written on its own.
void ReadTextField(const Json::Value& value, wchar_t* buffer, size_t capacity);
Json::Value TextFieldValue(const wchar_t* buffer, size_t capacity);
