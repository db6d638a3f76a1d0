// Property lists and their block.
//
// Property block, little-endian; texts are zero-terminated without a length:
//   int32  count of the archived properties that follow
//   per property:
//     int32  type
//     text   name (at most 63 characters)
//     text   category (at most 63 characters)
//     int32  flags
//     uint8  changed
//     value by type: 0 text (at most 255); 1, 2 int32; 3 float32; 4 2 x float32;
//            5, 8 3 x float32; 6, 7 4 x float32; 9 int32 index, int32 name count,
//            the names (at most 63 each); 10 and above nothing
// Counts read from a block are checked against the bytes left before anything is made.
#include "world/ObjectProperties.h"

#include <algorithm>

#include "common/Messages.h"
#include "common/StoreBuffer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

namespace
{
// The fewest bytes one property takes in a block: type, two empty texts, flags, changed.
constexpr int MIN_PROPERTY_BYTES = 4 + 1 + 1 + 4 + 1;

// A null source becomes an empty text, and a long one is cut to size - 1 characters without a sign
// to the caller. With a size of 64, a name of 70 characters keeps its first 63.
void CopyText(char* dest, const char* source, int size)
{
    std::snprintf(dest, static_cast<size_t>(size), "%s", source ? source : "");
}

// The number of floats a vector type stores and compares.
int VectorWidth(int type)
{
    // The 0 for other types makes the default branches of Save and ReadValue loop over no floats,
    // so a property without a value takes no value bytes.
    switch (type)
    {
    case PROPTYPE_Vector2:
        return 2;
    case PROPTYPE_Vector3:
    case PROPTYPE_Rotation:
        return 3;
    case PROPTYPE_Vector4:
    case PROPTYPE_Color:
        return 4;
    default:
        return 0;
    }
}
} // namespace

// ---- CPropertyEnum

bool CPropertyEnum::Grow(int needed)
{
    // The first block has two cells. The second test covers a factor too small to add one:
    // capacity 4, count 4 and factor 1.0 give 4, which is below 4 + 1, so 5 is used.
    int wanted = capacity ? static_cast<int>(capacity * growFactor) : 2;
    if (wanted < count + needed)
        wanted = count + needed;
    if (wanted <= capacity)
        return true;
    // The old block is freed only after this succeeds, so a failure leaves names and capacity as
    // they were.
    auto* grown = new (std::nothrow) char[wanted][NAME_SIZE];
    if (!grown)
        return false;
    std::memset(grown, 0, sizeof(char[NAME_SIZE]) * static_cast<size_t>(wanted));
    if (names)
        std::memcpy(grown, names, sizeof(char[NAME_SIZE]) * static_cast<size_t>(count));
    delete[] names;
    names = grown;
    capacity = wanted;
    return true;
}

// Names are unique without regard to case. Adding "RED" after "Red" returns true and leaves the
// count at 1; false means a null name or no memory.
bool CPropertyEnum::Add(const char* name)
{
    if (!name)
        return false;
    if (GetIndex(name) >= 0)
        return true;
    if (count >= capacity && !Grow(1))
        return false;
    CopyText(names[count++], name, NAME_SIZE);
    return true;
}

// The pointer leads into the names block, so an Add that grows the block, or RemoveAll, leaves it
// dangling.
const char* CPropertyEnum::Get(int index) const
{
    return index >= 0 && index < count ? names[index] : nullptr;
}

int CPropertyEnum::GetIndex(const char* name) const
{
    if (!name)
        return -1;
    // Names are stored cut to the cell; a longer name is looked up as stored.
    char key[NAME_SIZE];
    CopyText(key, name, NAME_SIZE);
    for (int i = 0; i < count; ++i)
        if (strcasecmp(names[i], key) == 0)
            return i;
    return -1;
}

// The last name fills the gap, which changes the order. Removing "b" from a, b, c, d leaves a, d,
// c, so a stored index of 3 for "d" would have to become 1.
void CPropertyEnum::Remove(const char* name)
{
    int index = GetIndex(name);
    if (index < 0)
        return;
    --count;
    if (index != count)
        std::memcpy(names[index], names[count], NAME_SIZE);
    names[count][0] = 0;
}

void CPropertyEnum::RemoveAll()
{
    delete[] names;
    names = nullptr;
    // Zeroed with the pointer, so that the next Add allocates instead of writing through null.
    capacity = 0;
    count = 0;
}

// Emptied first, so other must be a different object. Adding in order keeps the indexes equal,
// because the source holds no two matching names.
void CPropertyEnum::Copy(const CPropertyEnum* other)
{
    RemoveAll();
    if (!other)
        return;
    for (int i = 0; i < other->count; ++i)
        Add(other->names[i]);
}

// ---- CObjectProperties: the list

bool CObjectProperties::Append(CObjectProperty* property)
{
    // On success the list owns the property; on false the caller still does and has to delete it.
    // Growth moves just the pointers, so property pointers handed out earlier stay valid.
    if (count >= capacity)
    {
        int wanted = capacity ? static_cast<int>(capacity * growFactor) : 2;
        if (wanted < count + 1)
            wanted = count + 1;
        auto** grown = new (std::nothrow) CObjectProperty*[wanted];
        if (!grown)
            return false;
        for (int i = 0; i < count; ++i)
            grown[i] = items[i];
        delete[] items;
        items = grown;
        capacity = wanted;
    }
    items[count++] = property;
    return true;
}

// Category and name must both match, ignoring case, and a null category equals the empty one. The
// same name may thus stand in two categories. The result belongs to the list and dies with Remove,
// RemoveAll or Load.
CObjectProperty* CObjectProperties::Find(const char* category, const char* name) const
{
    if (!name)
        return nullptr;
    const char* cat = category ? category : "";
    for (int i = 0; i < count; ++i)
        if (strcasecmp(items[i]->name, name) == 0 && strcasecmp(items[i]->category, cat) == 0)
            return items[i];
    return nullptr;
}

// Common first step of the Add methods. A null name or a pair already present gives null without a
// message, and the existing property keeps its value. Otherwise the property is linked in and the
// caller fills in its value.
CObjectProperty* CObjectProperties::AddProperty(const char* category, const char* name, int type,
                                                int flags)
{
    if (!name || Find(category, name))
        return nullptr;
    auto* property = new (std::nothrow) CObjectProperty;
    if (!property)
    {
        FatalError(FATAL_OUT_OF_MEMORY, "..\\world\\ObjectProperties", __LINE__);
        return nullptr;
    }
    property->type = type;
    CopyText(property->name, name, CObjectProperty::NAME_SIZE);
    CopyText(property->category, category, CObjectProperty::NAME_SIZE);
    property->flags = flags;
    if (!Append(property))
    {
        delete property;
        FatalError(FATAL_OUT_OF_MEMORY, "..\\world\\ObjectProperties", __LINE__);
        return nullptr;
    }
    return property;
}

void CObjectProperties::Remove(const char* category, const char* name)
{
    CObjectProperty* property = Find(category, name);
    if (!property)
        return;
    for (int i = 0; i < count; ++i)
        if (items[i] == property)
        {
            // The last property fills the gap: removing A from A, B, C leaves C, B. A caller
            // walking by index has to look at the same index again after a removal.
            items[i] = items[--count];
            items[count] = nullptr;
            break;
        }
    delete property;
}

// Deletes the properties along with the array and leaves the list usable again; registered holders
// stay.
void CObjectProperties::RemoveAll()
{
    for (int i = 0; i < count; ++i)
        delete items[i];
    delete[] items;
    items = nullptr;
    count = 0;
    capacity = 0;
}

CObjectProperty* CObjectProperties::GetProperty(int index) const
{
    return index >= 0 && index < count ? items[index] : nullptr;
}

const char* CObjectProperties::GetPropertyName(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p ? p->name : nullptr;
}

const char* CObjectProperties::GetPropertyCategory(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p ? p->category : nullptr;
}

int CObjectProperties::GetPropertyType(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p ? p->type : -1;
}

// The -1 for an index out of range has every bit set, so a flag test on it would succeed; check
// the index first.
int CObjectProperties::GetPropertyFlags(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p ? p->flags : -1;
}

// Given for properties of other types too, so null means just that the index is out of range.
// Changing names through it does not set the changed flag.
CPropertyEnum* CObjectProperties::GetPropertyEnum(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p ? &p->enumNames : nullptr;
}

bool CObjectProperties::IsModified(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    return p && p->changed;
}

// After Load the flag comes from the block, so it can date from before the save.
bool CObjectProperties::IsModified(int index) const
{
    CObjectProperty* p = GetProperty(index);
    return p && p->changed;
}

// ---- Adding

bool CObjectProperties::AddS(const char* category, const char* name, const char* text, int flags)
{
    // Refused before AddProperty, so that no property without a text is left in the list.
    if (!text)
        return false;
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_String, flags);
    if (!p)
        return false;
    CopyText(p->text, text, CObjectProperty::TEXT_SIZE);
    return true;
}

// Written straight into the new property, as in the other Add methods, so adding a value does not
// set the changed flag.
bool CObjectProperties::AddB(const char* category, const char* name, bool value, int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Bool, flags);
    if (p)
        p->intValue = value ? 1 : 0;
    return p != nullptr;
}

bool CObjectProperties::AddI(const char* category, const char* name, int value, int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Int, flags);
    if (p)
        p->intValue = value;
    return p != nullptr;
}

bool CObjectProperties::AddF(const char* category, const char* name, float value, int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Float, flags);
    if (p)
        p->floatValue = value;
    return p != nullptr;
}

bool CObjectProperties::AddVec2(const char* category, const char* name, const vector2& value,
                                int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Vector2, flags);
    if (p)
    {
        p->vec[0] = value.x;
        p->vec[1] = value.y;
    }
    return p != nullptr;
}

bool CObjectProperties::AddVec3(const char* category, const char* name, const vector3& value,
                                int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Vector3, flags);
    if (p)
    {
        p->vec[0] = value.x;
        p->vec[1] = value.y;
        p->vec[2] = value.z;
    }
    return p != nullptr;
}

bool CObjectProperties::AddVec4(const char* category, const char* name, const vector4& value,
                                int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Vector4, flags);
    if (p)
    {
        p->vec[0] = value.x;
        p->vec[1] = value.y;
        p->vec[2] = value.z;
        p->vec[3] = value.w;
    }
    return p != nullptr;
}

bool CObjectProperties::AddColor(const char* category, const char* name, const color4& value,
                                 int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Color, flags);
    if (p)
    {
        p->vec[0] = value.r;
        p->vec[1] = value.g;
        p->vec[2] = value.b;
        p->vec[3] = value.a;
    }
    return p != nullptr;
}

// Stored like a Vector3, but the type keeps them apart: GetValVec3 returns zeros for a rotation.
bool CObjectProperties::AddRot(const char* category, const char* name, const vector3& degrees,
                               int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Rotation, flags);
    if (p)
    {
        p->vec[0] = degrees.x;
        p->vec[1] = degrees.y;
        p->vec[2] = degrees.z;
    }
    return p != nullptr;
}

// The names are copied, so the caller's list may go away afterwards; a null list gives an enum
// without names. No entry is selected here; SetValEnum does that.
bool CObjectProperties::AddEnum(const char* category, const char* name, const CPropertyEnum* names,
                                int flags)
{
    CObjectProperty* p = AddProperty(category, name, PROPTYPE_Enum, flags);
    if (p)
        p->enumNames.Copy(names);
    return p != nullptr;
}

bool CObjectProperties::AddAbstract(const char* category, const char* name, int flags)
{
    return AddProperty(category, name, PROPTYPE_Abstract, flags) != nullptr;
}

// ---- Getters

const char* CObjectProperties::GetValS(const char* category, const char* name) const
{
    // Null means no such property, while a type without a text form gives "Invalid Type". For a
    // String the pointer leads into the property, so it shows later SetValS calls.
    CObjectProperty* p = Find(category, name);
    if (!p)
        return nullptr;
    if (p->type == PROPTYPE_String)
        return p->text;
    if (p->type == PROPTYPE_Bool)
    {
        if (boolAsYesNo)
            return p->intValue ? "Yes" : "No";
        return p->intValue ? "True" : "False";
    }
    return "Invalid Type";
}

// Whatever is not zero counts as true, such as an Int of -3 or a Float of 0.5. A missing property
// and a type that does not convert both give false.
bool CObjectProperties::GetValB(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return false;
    if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int)
        return p->intValue != 0;
    if (p->type == PROPTYPE_Float)
        return p->floatValue != 0.0f;
    return false;
}

// A Float is cut towards zero: 2.9 gives 2 and -2.9 gives -2. The failure value -1 can also be a
// stored value, so it does not prove that the property is missing.
int CObjectProperties::GetValI(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return -1;
    if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int || p->type == PROPTYPE_Enum)
        return p->intValue;
    if (p->type == PROPTYPE_Float)
        return static_cast<int>(p->floatValue);
    return -1;
}

// A missing property gives 0, a type that does not convert gives -1. Enums fall under the latter,
// although GetValI accepts them.
float CObjectProperties::GetValF(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return 0.0f;
    if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int)
        return static_cast<float>(p->intValue);
    if (p->type == PROPTYPE_Float)
        return p->floatValue;
    return -1.0f;
}

// The vector getters need the exact type, while the setters accept several. SetValVec2 can write
// to a Vector4, but reading that property here gives zeros, as for a missing one.
vector2 CObjectProperties::GetValVec2(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p || p->type != PROPTYPE_Vector2)
        return vector2(0.0f, 0.0f);
    return vector2(p->vec[0], p->vec[1]);
}

vector3 CObjectProperties::GetValVec3(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p || p->type != PROPTYPE_Vector3)
        return vector3(0.0f, 0.0f, 0.0f);
    return vector3(p->vec[0], p->vec[1], p->vec[2]);
}

vector4 CObjectProperties::GetValVec4(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p || p->type != PROPTYPE_Vector4)
        return vector4(0.0f, 0.0f, 0.0f, 0.0f);
    return vector4(p->vec[0], p->vec[1], p->vec[2], p->vec[3]);
}

color4 CObjectProperties::GetValColor(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    color4 c;
    if (!p || p->type != PROPTYPE_Color)
    {
        // Unlike in the vector getters the fallback is not all zeros: a missing color reads as
        // black with an alpha of 1.
        c.r = c.g = c.b = 0.0f;
        c.a = 1.0f;
        return c;
    }
    c.r = p->vec[0];
    c.g = p->vec[1];
    c.b = p->vec[2];
    c.a = p->vec[3];
    return c;
}

vector3 CObjectProperties::GetValRot(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p || p->type != PROPTYPE_Rotation)
        return vector3(0.0f, 0.0f, 0.0f);
    return vector3(p->vec[0], p->vec[1], p->vec[2]);
}

// Null has two causes: no such property, or a selected index outside the names.
const char* CObjectProperties::GetValEnum(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return nullptr;
    if (p->type != PROPTYPE_Enum)
        return "Invalid Type";
    return p->enumNames.Get(p->intValue);
}

// A missing property gives 0, which is also the index of the first name; -1 marks a wrong type or
// an enum with no entry found.
int CObjectProperties::GetValEnumI(const char* category, const char* name) const
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return 0;
    return p->type == PROPTYPE_Enum ? p->intValue : -1;
}

// ---- Setters: each sets the changed flag only when the value really changes.

void CObjectProperties::SetValS(const char* category, const char* name, const char* text)
{
    CObjectProperty* p = Find(category, name);
    if (!p || p->type != PROPTYPE_String || !text)
        return;
    // Cut before the comparison, so setting the same overlong text again does not count as a
    // change.
    char stored[CObjectProperty::TEXT_SIZE];
    CopyText(stored, text, CObjectProperty::TEXT_SIZE);
    if (std::strcmp(stored, p->text) == 0)
        return;
    std::memcpy(p->text, stored, sizeof(stored));
    p->changed = 1;
}

// Stores 0 or 1, so an Int of 5 set to true becomes 1 and counts as changed. Types other than
// Bool, Int and Float are left alone without a message.
void CObjectProperties::SetValB(const char* category, const char* name, bool value)
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return;
    if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int)
    {
        int v = value ? 1 : 0;
        if (p->intValue != v)
        {
            p->intValue = v;
            p->changed = 1;
        }
    }
    else if (p->type == PROPTYPE_Float)
    {
        float v = value ? 1.0f : 0.0f;
        if (p->floatValue != v)
        {
            p->floatValue = v;
            p->changed = 1;
        }
    }
}

// A Bool takes the integer as given, and GetValB reads it as true unless it is zero. Enums are
// ignored here; their index is set through SetValEnum.
void CObjectProperties::SetValI(const char* category, const char* name, int value)
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return;
    if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int)
    {
        if (p->intValue != value)
        {
            p->intValue = value;
            p->changed = 1;
        }
    }
    else if (p->type == PROPTYPE_Float)
    {
        float v = static_cast<float>(value);
        if (p->floatValue != v)
        {
            p->floatValue = v;
            p->changed = 1;
        }
    }
}

void CObjectProperties::SetValF(const char* category, const char* name, float value)
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return;
    if (p->type == PROPTYPE_Float)
    {
        if (p->floatValue != value)
        {
            p->floatValue = value;
            p->changed = 1;
        }
    }
    else if (p->type == PROPTYPE_Bool || p->type == PROPTYPE_Int)
    {
        // Truncated before the comparison, so 2.9 set on an Int holding 2 changes nothing.
        int v = static_cast<int>(value);
        if (p->intValue != v)
        {
            p->intValue = v;
            p->changed = 1;
        }
    }
}

namespace
{
// Sets the first `used` floats and zeroes the rest when the first `used` differ.
void SetVector(CObjectProperty* p, const float* values, int used)
{
    // With (1, 2, 3, 4) stored, a two-float set of (1, 2) leaves all four alone, while (1, 5)
    // stores (1, 5, 0, 0).
    bool differs = false;
    for (int i = 0; i < used; ++i)
        if (p->vec[i] != values[i])
            differs = true;
    if (!differs)
        return;
    for (int i = 0; i < 4; ++i)
        p->vec[i] = i < used ? values[i] : 0.0f;
    p->changed = 1;
}

// Relies on the vector types being numbered in one run from PROPTYPE_Vector2; a new type placed
// among them would be accepted as well.
bool IsVectorType(int type, int highest)
{
    return type >= PROPTYPE_Vector2 && type <= highest;
}
} // namespace

void CObjectProperties::SetValVec2(const char* category, const char* name, const vector2& value)
{
    CObjectProperty* p = Find(category, name);
    if (!p || !IsVectorType(p->type, PROPTYPE_Color))
        return;
    const float v[2] = {value.x, value.y};
    SetVector(p, v, 2);
}

void CObjectProperties::SetValVec3(const char* category, const char* name, const vector3& value)
{
    CObjectProperty* p = Find(category, name);
    // The range reaches Rotation here and ends at Color in the other setters, so this one also
    // changes rotations. A Color set through it gets an alpha of 0 when one of the first three
    // floats differs.
    if (!p || !IsVectorType(p->type, PROPTYPE_Rotation))
        return;
    const float v[3] = {value.x, value.y, value.z};
    SetVector(p, v, 3);
}

void CObjectProperties::SetValVec4(const char* category, const char* name, const vector4& value)
{
    CObjectProperty* p = Find(category, name);
    if (!p || !IsVectorType(p->type, PROPTYPE_Color))
        return;
    // All four are compared and stored even in a Vector2, of which the getter and Save use the
    // first two.
    const float v[4] = {value.x, value.y, value.z, value.w};
    SetVector(p, v, 4);
}

void CObjectProperties::SetValColor(const char* category, const char* name, const color4& value)
{
    CObjectProperty* p = Find(category, name);
    if (!p || !IsVectorType(p->type, PROPTYPE_Color))
        return;
    const float v[4] = {value.r, value.g, value.b, value.a};
    SetVector(p, v, 4);
}

// The entry is looked up without regard to case. One that is not listed, or a null, selects -1,
// and GetValEnum then returns null. A String property takes the entry as its text instead.
void CObjectProperties::SetValEnum(const char* category, const char* name, const char* entry)
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return;
    if (p->type == PROPTYPE_String)
    {
        SetValS(category, name, entry);
        return;
    }
    if (p->type != PROPTYPE_Enum)
        return;
    int index = p->enumNames.GetIndex(entry);
    if (p->intValue != index)
    {
        p->intValue = index;
        p->changed = 1;
    }
}

// Unlike the version taking a name, this one ignores an index outside the list: with three names,
// 0 to 2 are accepted. An Int or Float takes the index as a plain number, without a range check.
void CObjectProperties::SetValEnum(const char* category, const char* name, int index)
{
    CObjectProperty* p = Find(category, name);
    if (!p)
        return;
    if (p->type == PROPTYPE_Enum)
    {
        if (index < 0 || index >= p->enumNames.GetCount() || p->intValue == index)
            return;
        p->intValue = index;
        p->changed = 1;
    }
    else if (p->type == PROPTYPE_Int)
    {
        if (p->intValue != index)
        {
            p->intValue = index;
            p->changed = 1;
        }
    }
    else if (p->type == PROPTYPE_Float)
    {
        // Compared truncated, so a stored 2.7 already counts as 2 and keeps its fraction.
        if (static_cast<int>(p->floatValue) != index)
        {
            p->floatValue = static_cast<float>(index);
            p->changed = 1;
        }
    }
}

// ---- The property block

bool CObjectProperties::Save(CStoreBuffer* buffer) const
{
    // The count stands first in the block, so it needs a pass of its own. Both passes must test
    // the same flag, or Load would expect the wrong number of properties.
    int archived = 0;
    for (int i = 0; i < count; ++i)
        if (items[i]->flags & PROPERTY_ARCHIVE)
            ++archived;
    if (!buffer->WriteLong(archived))
        return false;
    for (int i = 0; i < count; ++i)
    {
        const CObjectProperty* p = items[i];
        if (!(p->flags & PROPERTY_ARCHIVE))
            continue;
        // Load reads in this same order, so a change here needs the same change there. The chain
        // stops at the first failed write.
        bool ok = buffer->WriteLong(p->type) && buffer->WriteString(p->name) &&
                  buffer->WriteString(p->category) && buffer->WriteLong(p->flags) &&
                  buffer->WriteByte(p->changed);
        if (ok)
        {
            switch (p->type)
            {
            case PROPTYPE_String:
                ok = buffer->WriteString(p->text);
                break;
            case PROPTYPE_Bool:
            case PROPTYPE_Int:
                ok = buffer->WriteLong(p->intValue);
                break;
            case PROPTYPE_Float:
                ok = buffer->WriteFloat(p->floatValue);
                break;
            case PROPTYPE_Enum:
                ok = buffer->WriteLong(p->intValue) && buffer->WriteLong(p->enumNames.GetCount());
                for (int n = 0; ok && n < p->enumNames.GetCount(); ++n)
                    ok = buffer->WriteString(p->enumNames.Get(n));
                break;
            default:
                for (int n = 0; ok && n < VectorWidth(p->type); ++n)
                    ok = buffer->WriteFloat(p->vec[n]);
                break;
            }
        }
        // What was written so far stays in the buffer, so after false it does not hold a whole
        // block.
        if (!ok)
        {
            OutputPrintf(OUT_BOTH, "Failed to store '%s' property\n", p->name);
            return false;
        }
    }
    return true;
}

namespace
{
// Goes by the type already read into p. The text limits are one below the array sizes, leaving
// room for the terminator, and an unknown type takes no bytes, just as Save writes none.
bool ReadValue(CStoreBuffer* buffer, CObjectProperty* p)
{
    switch (p->type)
    {
    case PROPTYPE_String:
        return buffer->ReadString(p->text, CObjectProperty::TEXT_SIZE - 1);
    case PROPTYPE_Bool:
    case PROPTYPE_Int:
        return buffer->ReadLong(p->intValue);
    case PROPTYPE_Float:
        return buffer->ReadFloat(p->floatValue);
    case PROPTYPE_Enum:
    {
        int32_t names = 0;
        // The index is not checked against the names; GetValEnum copes, because Get returns null
        // when it is out of range.
        if (!buffer->ReadLong(p->intValue) || !buffer->ReadLong(names))
            return false;
        // Each name takes at least its terminator.
        if (names < 0 || names > buffer->GetRemaining())
            return false;
        p->enumNames.RemoveAll();
        for (int n = 0; n < names; ++n)
        {
            char entry[CPropertyEnum::NAME_SIZE];
            if (!buffer->ReadString(entry, CPropertyEnum::NAME_SIZE - 1))
                return false;
            p->enumNames.Add(entry);
        }
        return true;
    }
    default:
        for (int n = 0; n < VectorWidth(p->type); ++n)
            if (!buffer->ReadFloat(p->vec[n]))
                return false;
        return true;
    }
}
} // namespace

// The old properties go first and a failed load does not bring them back. Those read before the
// failure stay in the list, so go by the return value.
bool CObjectProperties::Load(CStoreBuffer* buffer)
{
    RemoveAll();
    int32_t stored = 0;
    if (!buffer->ReadLong(stored))
        return false;
    // At 11 bytes or more per property the bytes left limit the count: with 100 left, 9 can be
    // right and 10 cannot. A damaged count is thus caught before the loop allocates.
    if (stored < 0 || stored > buffer->GetRemaining() / MIN_PROPERTY_BYTES)
    {
        OutputPrintf(OUT_LOG, "Failed to load a 'CObjectProperty' object\n");
        return false;
    }
    for (int i = 0; i < stored; ++i)
    {
        auto* p = new (std::nothrow) CObjectProperty;
        if (!p)
        {
            OutputPrintf(OUT_LOG, "Failed to create a 'CObjectProperty' object\n");
            return false;
        }
        bool ok = buffer->ReadLong(p->type) &&
                  buffer->ReadString(p->name, CObjectProperty::NAME_SIZE - 1) &&
                  buffer->ReadString(p->category, CObjectProperty::NAME_SIZE - 1) &&
                  buffer->ReadLong(p->flags) && buffer->ReadByte(p->changed) &&
                  ReadValue(buffer, p);
        // A property joins the list once all its fields are read. Until then it belongs to this
        // loop, which deletes it on failure.
        if (!ok || !Append(p))
        {
            delete p;
            OutputPrintf(OUT_LOG, "Failed to load a 'CObjectProperty' object\n");
            return false;
        }
    }
    return true;
}

// Keeps the address of the caller's pointer, not the list it points to. An address is held once
// however often it is added, so one RemoveHolder undoes several calls.
void CObjectProperties::AddHolder(CObjectProperties** holder)
{
    if (std::find(holders.begin(), holders.end(), holder) == holders.end())
        holders.push_back(holder);
}

void CObjectProperties::RemoveHolder(CObjectProperties** holder)
{
    // A holder that was not added changes nothing.
    holders.erase(std::remove(holders.begin(), holders.end(), holder), holders.end());
}
