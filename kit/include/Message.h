// A message: a 32-bit code and a few named, typed fields.
//
// The fields live inside the object, so building, copying and posting a
// message never touches the heap.  A message holds at most kMaxFields fields
// with names of at most kMaxNameLength characters; adding more is refused.
#pragma once

#include "Point.h"
#include "Rect.h"
#include "SupportDefs.h"

enum : uint32 {
    B_INT32_TYPE = four_char_code("LONG"),
    B_INT64_TYPE = four_char_code("LLNG"),
    B_FLOAT_TYPE = four_char_code("FLOT"),
    B_BOOL_TYPE = four_char_code("BOOL"),
    B_POINT_TYPE = four_char_code("BPNT"),
    B_RECT_TYPE = four_char_code("RECT"),
};

class CURVES_API BMessage {
public:
    static constexpr int kMaxFields = 6;
    static constexpr int kMaxNameLength = 15;

    uint32 what = 0;

    BMessage() = default;
    explicit BMessage(uint32 code) : what(code) {}
    BMessage(const BMessage& other) { CopyFrom(other); }
    BMessage& operator=(const BMessage& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    int32 CountFields() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    void MakeEmpty() { count_ = 0; }

    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddFloat(const char* name, float value);
    status_t AddBool(const char* name, bool value);
    status_t AddPoint(const char* name, BPoint value);
    status_t AddRect(const char* name, BRect value);

    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindPoint(const char* name, BPoint* value) const;
    status_t FindRect(const char* name, BRect* value) const;

private:
    struct Field {
        char name[kMaxNameLength + 1];
        uint32 type;
        alignas(8) unsigned char data[16];  // the value, copied in and out
    };

    // Copies only the fields in use: a code-only message copies 8 bytes.
    void CopyFrom(const BMessage& other);
    Field* Add(const char* name, uint32 type);
    const Field* Find(const char* name, uint32 type, status_t* status) const;
    // The accessors of every type: find the field, copy its value.
    template <class T>
    status_t AddValue(const char* name, uint32 type, const T& value);
    template <class T>
    status_t FindValue(const char* name, uint32 type, T* value) const;

    int32 count_ = 0;
    Field fields_[kMaxFields];
};
