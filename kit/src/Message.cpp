/*
 * Stores a message as an array of named, typed fields, at most kMaxFields, in the order they were
 * added. Adding goes through AddValue, which has Add claim a field and then copies the value's
 * bytes into it. Finding goes through FindValue, which has Find match name and type and then
 * copies the bytes out.
 */
#include <Message.h>

#include <cstdlib>
#include <cstring>

void BMessage::CopyFrom(const BMessage& other)
{
    what = other.what;
    count_ = other.count_;
    // Only the fields in use are copied, so a small message costs little.
    std::memcpy(static_cast<void*>(fields_), other.fields_, sizeof(Field) * size_t(count_));
}

BMessage::Field* BMessage::Add(const char* name, uint32 type)
{
    // Refusals come before count_ moves, so a failed add leaves the message unchanged. The length
    // test also bounds the strcpy below.
    if (name == nullptr || count_ == kMaxFields || std::strlen(name) > size_t(kMaxNameLength))
        return nullptr;
    Field& field = fields_[count_++];
    std::strcpy(field.name, name);
    field.type = type;
    return &field;
}

const BMessage::Field* BMessage::Find(const char* name, uint32 type, status_t* status) const
{
    if (name != nullptr) {
        for (int32 n = 0; n < count_; ++n) {
            if (std::strcmp(fields_[n].name, name) == 0) {
                // The first field with the name decides. After AddInt32("x") and AddFloat("x"),
                // FindFloat("x") gives B_BAD_TYPE, since the search stops at the int32.
                if (fields_[n].type == type) {
                    *status = B_OK;
                    return &fields_[n];
                }
                *status = B_BAD_TYPE;
                return nullptr;
            }
        }
    }
    *status = B_NAME_NOT_FOUND;
    return nullptr;
}

template <class T>
status_t BMessage::AddValue(const char* name, uint32 type, const T& value)
{
    static_assert(sizeof(T) <= sizeof(Field::data));
    Field* field = Add(name, type);
    if (field == nullptr)
        return B_NO_MEMORY;
    std::memcpy(field->data, &value, sizeof(T));
    return B_OK;
}

template <class T>
status_t BMessage::FindValue(const char* name, uint32 type, T* value) const
{
    status_t status;
    const Field* field = Find(name, type, &status);
    // On failure `value` is untouched, so callers can preset a default, as Port::ApplyPace does
    // with steps = -1. A null `value` just asks for the status.
    if (field != nullptr && value != nullptr)
        std::memcpy(static_cast<void*>(value), field->data, sizeof(T));
    return status;
}

status_t BMessage::AddInt32(const char* name, int32 value) { return AddValue(name, B_INT32_TYPE, value); }
status_t BMessage::AddInt64(const char* name, int64 value) { return AddValue(name, B_INT64_TYPE, value); }
status_t BMessage::AddFloat(const char* name, float value) { return AddValue(name, B_FLOAT_TYPE, value); }
status_t BMessage::AddBool(const char* name, bool value) { return AddValue(name, B_BOOL_TYPE, value); }
status_t BMessage::AddPoint(const char* name, BPoint value) { return AddValue(name, B_POINT_TYPE, value); }
status_t BMessage::AddRect(const char* name, BRect value) { return AddValue(name, B_RECT_TYPE, value); }

// Each type code must stand for the same C++ type here as in its Add call, because the bytes are
// copied unconverted.
status_t BMessage::FindInt32(const char* name, int32* value) const { return FindValue(name, B_INT32_TYPE, value); }
status_t BMessage::FindInt64(const char* name, int64* value) const { return FindValue(name, B_INT64_TYPE, value); }
status_t BMessage::FindFloat(const char* name, float* value) const { return FindValue(name, B_FLOAT_TYPE, value); }
status_t BMessage::FindBool(const char* name, bool* value) const { return FindValue(name, B_BOOL_TYPE, value); }
status_t BMessage::FindPoint(const char* name, BPoint* value) const { return FindValue(name, B_POINT_TYPE, value); }
status_t BMessage::FindRect(const char* name, BRect* value) const { return FindValue(name, B_RECT_TYPE, value); }
