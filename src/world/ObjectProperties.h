// Property lists: the flat, typed, categorised values through which world objects,
// emitters, affectors and FX objects describe themselves to the editor and to scripts,
// and take changes back. The list's binary form is the property block, found inside
// entity records and in profile property files.
//
// Ownership: a CObjectProperties owns its properties and deletes them; a property owns
// its enum names. Lookups go by category and name, both without regard to case; the
// first match in list order wins. A lookup that finds nothing is never an error:
// getters answer their defaults, setters do nothing. Main thread only.
#pragma once

#include "common/BoundObjects.h"
#include "common/List.h"
#include "shared/color4.h"
#include "shared/vector.h"

#include <cstdint>
#include <vector>

class CStoreBuffer;

// Property flags.
enum
{
    PROPERTY_ARCHIVE = 1,  // saved in the property block
    PROPERTY_NOSET = 2,    // shown, not applied back (names, ids)
    PROPERTY_NOEDITOR = 4, // not shown in the editor
};

// Property types, as scripts see them.
enum
{
    PROPTYPE_String = 0,
    PROPTYPE_Bool = 1,
    PROPTYPE_Int = 2,
    PROPTYPE_Float = 3,
    PROPTYPE_Vector2 = 4,
    PROPTYPE_Vector3 = 5,
    PROPTYPE_Vector4 = 6,
    PROPTYPE_Color = 7,
    PROPTYPE_Rotation = 8,
    PROPTYPE_Enum = 9,
    PROPTYPE_Abstract = 10,
};

// A growable array of unique names (compared without regard to case).
class CPropertyEnum
{
public:
    // 63 characters and the terminator.
    static constexpr int NAME_SIZE = 64;

    CPropertyEnum() = default;
    CPropertyEnum(const CPropertyEnum&) = delete;
    CPropertyEnum& operator=(const CPropertyEnum&) = delete;
    ~CPropertyEnum()
    {
        ForgetBoundObject(this, sizeof(CPropertyEnum));
        RemoveAll();
    }

    // Appends a name (cut to 63 characters) unless it is present; false for null or
    // when memory runs out.
    bool Add(const char* name);
    const char* Get(int index) const;
    int GetCount() const { return count; }
    int GetIndex(const char* name) const;
    // The last name moves into the freed cell.
    void Remove(const char* name);
    void RemoveAll();
    // Replaces the names with the distinct names of the other list.
    void Copy(const CPropertyEnum* other);

    int capacity = 0;
    int count = 0;
    char (*names)[NAME_SIZE] = nullptr;
    float growFactor = 1.0f;

private:
    bool Grow(int needed);
};

class CObjectProperty : public CNode
{
public:
    static constexpr int NAME_SIZE = 64;
    static constexpr int TEXT_SIZE = 256;

    int32_t type = PROPTYPE_String;
    char name[NAME_SIZE] = {};
    char category[NAME_SIZE] = {};
    int32_t flags = 0;
    // Set by every setter that changes the value; nothing in the list clears it.
    uint8_t changed = 0;
    // Bool (0 or 1), int, or the selected index of an enum.
    int32_t intValue = 0;
    float floatValue = 0.0f;
    char text[TEXT_SIZE] = {};
    // vec2 uses two floats, vec3 and rotation three, vec4 and colour four (r, g, b, a).
    float vec[4] = {};
    CPropertyEnum enumNames;
};

class CObjectProperties
{
public:
    CObjectProperties() = default;
    CObjectProperties(const CObjectProperties&) = delete;
    CObjectProperties& operator=(const CObjectProperties&) = delete;
    ~CObjectProperties()
    {
        ForgetBoundObject(this, sizeof(CObjectProperties));
        for (CObjectProperties** holder : holders)
            if (*holder == this)
                *holder = nullptr;
        RemoveAll();
    }

    // An engine pointer to a list a script may free (an entity's properties object):
    // the list sets it to null when it goes, so the holder never reads a freed list.
    void AddHolder(CObjectProperties** holder);
    void RemoveHolder(CObjectProperties** holder);

    bool AddS(const char* category, const char* name, const char* text, int flags);
    bool AddB(const char* category, const char* name, bool value, int flags);
    bool AddI(const char* category, const char* name, int value, int flags);
    bool AddF(const char* category, const char* name, float value, int flags);
    bool AddVec2(const char* category, const char* name, const vector2& value, int flags);
    bool AddVec3(const char* category, const char* name, const vector3& value, int flags);
    bool AddVec4(const char* category, const char* name, const vector4& value, int flags);
    bool AddColor(const char* category, const char* name, const color4& value, int flags);
    bool AddRot(const char* category, const char* name, const vector3& degrees, int flags);
    bool AddEnum(const char* category, const char* name, const CPropertyEnum* names, int flags);
    bool AddAbstract(const char* category, const char* name, int flags);

    const char* GetValS(const char* category, const char* name) const;
    bool GetValB(const char* category, const char* name) const;
    int GetValI(const char* category, const char* name) const;
    float GetValF(const char* category, const char* name) const;
    vector2 GetValVec2(const char* category, const char* name) const;
    vector3 GetValVec3(const char* category, const char* name) const;
    vector4 GetValVec4(const char* category, const char* name) const;
    color4 GetValColor(const char* category, const char* name) const;
    vector3 GetValRot(const char* category, const char* name) const;
    const char* GetValEnum(const char* category, const char* name) const;
    int GetValEnumI(const char* category, const char* name) const;

    void SetValS(const char* category, const char* name, const char* text);
    void SetValB(const char* category, const char* name, bool value);
    void SetValI(const char* category, const char* name, int value);
    void SetValF(const char* category, const char* name, float value);
    void SetValVec2(const char* category, const char* name, const vector2& value);
    void SetValVec3(const char* category, const char* name, const vector3& value);
    void SetValRot(const char* category, const char* name, const vector3& value)
    {
        SetValVec3(category, name, value);
    }
    void SetValVec4(const char* category, const char* name, const vector4& value);
    void SetValColor(const char* category, const char* name, const color4& value);
    void SetValEnum(const char* category, const char* name, const char* entry);
    void SetValEnum(const char* category, const char* name, int index);

    bool IsModified(const char* category, const char* name) const;
    bool IsModified(int index) const;
    bool IsValid(const char* category, const char* name) const
    {
        return Find(category, name) != nullptr;
    }
    int GetPropertiesNum() const { return count; }
    const char* GetPropertyName(int index) const;
    const char* GetPropertyCategory(int index) const;
    int GetPropertyType(int index) const;
    int GetPropertyFlags(int index) const;
    CPropertyEnum* GetPropertyEnum(int index) const;
    CObjectProperty* GetProperty(int index) const;

    // Deletes the first match; the last property takes its place.
    void Remove(const char* category, const char* name);
    void RemoveAll();
    void SetBoolAsYesNo(bool yesNo) { boolAsYesNo = yesNo ? 1 : 0; }
    bool IsBoolAsYesNo() const { return boolAsYesNo != 0; }

    // Null for a null name or when absent.
    CObjectProperty* Find(const char* category, const char* name) const;
    // A new zero property appended; null when that category and name exist (or memory
    // runs out).
    CObjectProperty* AddProperty(const char* category, const char* name, int type, int flags);

    // The property block: only archived properties, in list order.
    bool Save(CStoreBuffer* buffer) const;
    // Replaces the list with the block's properties; false at the first field the
    // buffer cannot supply, keeping what was read.
    bool Load(CStoreBuffer* buffer);

    int capacity = 0;
    int count = 0;
    CObjectProperty** items = nullptr;
    float growFactor = 1.0f;
    uint8_t boolAsYesNo = 0;

private:
    bool Append(CObjectProperty* property);

    std::vector<CObjectProperties**> holders;
};
