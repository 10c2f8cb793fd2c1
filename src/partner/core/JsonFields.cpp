/*
 * Converts between JSON values and plain C++ fields without trusting the JSON's types. The scalar
 * readers return nothing for a value that does not fit, the lookups return a shared null value for
 * what is absent, and the two combine so that a chain of reads needs no tests in between. The
 * ForWrite helpers do the opposite and create or replace containers on the way down. ReadFields
 * and WriteFields apply all this to whole records through a table of keys, kinds and offsets.
 */
#include "core/JsonFields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/TextConvert.h"
#include "win32/base.h"

namespace {

const Json::Value& NullValue() {
  // Static because the lookups return references: a local null would be gone by the time the
  // caller used it.
  static const Json::Value null;
  return null;
}

template <typename T>
T& FieldAt(void* record, size_t offset) {
  // Nothing checks the offset or the type here. The table entry's kind must match the real type of
  // the field at that offset, or other memory of the record is read or overwritten.
  return *reinterpret_cast<T*>(static_cast<char*>(record) + offset);
}
template <typename T>
const T& FieldAt(const void* record, size_t offset) {
  return *reinterpret_cast<const T*>(static_cast<const char*>(record) + offset);
}

}  // namespace

std::optional<int32_t> JsonToInt(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue: {
      Json::LargestInt v = value.asLargestInt();
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
      return static_cast<int32_t>(v);
    }
    case Json::uintValue: {
      Json::LargestUInt v = value.asLargestUInt();
      // The limit is cast to the unsigned type so that both sides compare as unsigned; 3000000000
      // is refused here but accepted by JsonToUInt.
      if (v > static_cast<Json::LargestUInt>(std::numeric_limits<int32_t>::max())) return std::nullopt;
      return static_cast<int32_t>(v);
    }
    case Json::realValue: {
      double d = value.asDouble();
      // The range is tested before the cast because converting an out-of-range double to an
      // integer is undefined. NaN needs isfinite, since both comparisons are false for it.
      if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
      }
      // The fraction is dropped towards zero: 2.9 gives 2 and -2.9 gives -2.
      return static_cast<int32_t>(d);
    }
    case Json::booleanValue:
      return value.asBool() ? 1 : 0;
    default:
      return std::nullopt;
  }
}

std::optional<uint32_t> JsonToUInt(const Json::Value& value) {
  switch (value.type()) {
    case Json::intValue: {
      Json::LargestInt v = value.asLargestInt();
      if (v < 0 || v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      return static_cast<uint32_t>(v);
    }
    case Json::uintValue: {
      Json::LargestUInt v = value.asLargestUInt();
      if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      return static_cast<uint32_t>(v);
    }
    case Json::realValue: {
      double d = value.asDouble();
      // Any negative number is refused before truncation, so -0.5 gives nothing here, whereas
      // JsonToInt makes it 0.
      if (!std::isfinite(d) || d < 0 || d > std::numeric_limits<uint32_t>::max()) return std::nullopt;
      return static_cast<uint32_t>(d);
    }
    case Json::booleanValue:
      return value.asBool() ? 1u : 0u;
    default:
      return std::nullopt;
  }
}

std::optional<bool> JsonToBool(const Json::Value& value) {
  switch (value.type()) {
    case Json::booleanValue:
      return value.asBool();
    case Json::intValue:
      return value.asLargestInt() != 0;
    case Json::uintValue:
      return value.asLargestUInt() != 0;
    case Json::realValue:
      return value.asDouble() != 0.0;
    default:
      return std::nullopt;
  }
}

std::optional<std::string> JsonToText(const Json::Value& value) {
  if (!value.isString()) return std::nullopt;
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!value.getString(&begin, &end)) return std::string();
  // Built from both ends rather than from a C string, so a NUL character inside the text does not
  // cut it short.
  return std::string(begin, end);
}

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
  if (!object.isObject()) return NullValue();
  // Unlike operator[] on a non-const value, find adds no member when the key is missing. The
  // reference returned points into the object and is good only while that object is left
  // unchanged.
  const Json::Value* member = object.find(key, key + std::strlen(key));
  return member ? *member : NullValue();
}

const Json::Value& JsonElement(const Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray() || index >= array.size()) return NullValue();
  return array[index];
}

Json::Value& JsonObjectForWrite(Json::Value& parent, const char* key) {
  // A parent of another type is replaced and loses its old content; without this, jsoncpp would
  // reject the keyed access below for a text or a number.
  if (!parent.isObject()) parent = Json::Value(Json::objectValue);
  // A missing key is inserted as null, which the next line then turns into an object.
  Json::Value& member = parent[key];
  if (!member.isObject()) member = Json::Value(Json::objectValue);
  return member;
}

Json::Value& JsonArrayForWrite(Json::Value& parent, const char* key) {
  if (!parent.isObject()) parent = Json::Value(Json::objectValue);
  Json::Value& member = parent[key];
  if (!member.isArray()) member = Json::Value(Json::arrayValue);
  return member;
}

Json::Value& JsonObjectElementForWrite(Json::Value& array, Json::ArrayIndex index) {
  if (!array.isArray()) array = Json::Value(Json::arrayValue);
  // Indexing past the end grows the array: index 2 on an empty array leaves size 3, with nulls in
  // the places not yet written.
  Json::Value& element = array[index];
  if (!element.isObject()) element = Json::Value(Json::objectValue);
  return element;
}

void ReadTextField(const Json::Value& value, wchar_t* buffer, size_t capacity) {
  std::optional<std::string> text = JsonToText(value);
  CodePageToWideBuffer(text ? *text : std::string(), CP_ACP, buffer, capacity);
}

Json::Value TextFieldValue(const wchar_t* buffer, size_t capacity) {
  return Json::Value(WideBufferToCodePage(buffer, capacity, CP_THREAD_ACP));
}

void ReadFields(const Json::Value& object, const FieldSpec* fields, size_t count, void* record) {
  for (size_t i = 0; i < count; ++i) {
    const FieldSpec& f = fields[i];
    // An absent member does not skip the field: every field in the table is assigned, so an empty
    // or null object resets them all to their fallbacks.
    const Json::Value& member = JsonMember(object, f.key);
    switch (f.kind) {
      case FieldKind::kInt:
        // Only this kind uses the table's default; the other kinds fall back to 0, false or empty
        // text.
        FieldAt<int32_t>(record, f.offset) = JsonToInt(member).value_or(f.defaultValue.value_or(0));
        break;
      case FieldKind::kUInt:
        FieldAt<uint32_t>(record, f.offset) = JsonToUInt(member).value_or(0);
        break;
      case FieldKind::kBool:
        FieldAt<bool>(record, f.offset) = JsonToBool(member).value_or(false);
        break;
      case FieldKind::kText:
        ReadTextField(member, &FieldAt<wchar_t>(record, f.offset), f.capacity);
        break;
    }
  }
}

void WriteFields(Json::Value& object, const FieldSpec* fields, size_t count, const void* record) {
  for (size_t i = 0; i < count; ++i) {
    const FieldSpec& f = fields[i];
    // Adds the key or overwrites its value. Members that the table does not name stay as they are,
    // so a section keeps keys unknown to this record.
    Json::Value& member = object[f.key];
    switch (f.kind) {
      case FieldKind::kInt:
        member = Json::Value(static_cast<Json::Int>(FieldAt<int32_t>(record, f.offset)));
        break;
      case FieldKind::kUInt:
        member = Json::Value(static_cast<Json::UInt>(FieldAt<uint32_t>(record, f.offset)));
        break;
      case FieldKind::kBool:
        member = Json::Value(FieldAt<bool>(record, f.offset));
        break;
      case FieldKind::kText:
        member = TextFieldValue(&FieldAt<wchar_t>(record, f.offset), f.capacity);
        break;
    }
  }
}
