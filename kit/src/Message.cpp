#include <Message.h>

#include <cstdlib>
#include <cstring>

void BMessage::CopyFrom(const BMessage& other)
{
    what = other.what;
    count_ = other.count_;
    std::memcpy(static_cast<void*>(fields_), other.fields_, sizeof(Field) * size_t(count_));
}

BMessage::Field* BMessage::Add(const char* name, uint32 type)
{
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


// The accessors of each type share one shape: find the field, copy its value.
#define CURVES_MESSAGE_TYPE(Name, Type, Code)                                   \
    status_t BMessage::Add##Name(const char* name, Type value)                  \
    {                                                                           \
        static_assert(sizeof(Type) <= sizeof(Field::data));                     \
        Field* field = Add(name, Code);                                         \
        if (field == nullptr)                                                   \
            return B_NO_MEMORY;                                                 \
        std::memcpy(field->data, &value, sizeof(Type));                         \
        return B_OK;                                                            \
    }                                                                           \
    status_t BMessage::Find##Name(const char* name, Type* value) const          \
    {                                                                           \
        status_t status;                                                        \
        const Field* field = Find(name, Code, &status);                         \
        if (field != nullptr && value != nullptr)                               \
            std::memcpy(static_cast<void*>(value), field->data, sizeof(Type));  \
        return status;                                                          \
    }

CURVES_MESSAGE_TYPE(Int32, int32, B_INT32_TYPE)
CURVES_MESSAGE_TYPE(Int64, int64, B_INT64_TYPE)
CURVES_MESSAGE_TYPE(Float, float, B_FLOAT_TYPE)
CURVES_MESSAGE_TYPE(Bool, bool, B_BOOL_TYPE)
CURVES_MESSAGE_TYPE(Point, BPoint, B_POINT_TYPE)
CURVES_MESSAGE_TYPE(Rect, BRect, B_RECT_TYPE)

#undef CURVES_MESSAGE_TYPE
