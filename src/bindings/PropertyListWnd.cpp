/*
 * Carries values between a set of object properties and the rows of a property list, in both
 * directions. Filling rebuilds the list, updating refreshes the rows already there, and the last
 * function writes edited rows back into the properties. Rows and properties are matched by
 * category and name, not by position. A property flagged PROPERTY_NOSET is shown as plain text and
 * is skipped on the way back, so the list must be filled before the other two functions have rows
 * to work on.
 */
#include "bindings/PropertyListWnd.h"

#include "world/ObjectProperties.h"

#include <cstdio>

namespace
{
// Read-only values in 256 characters, as the sub item's text holds them.
constexpr int TEXT_SIZE = CPropertyListSubItem::VALUE_SIZE;

// Item types are taken to run in the same order as property types, one higher: property type 3
// gives item type 4. A change to either numbering must keep that step. PROPERTY_NOSET wins over
// the type, whatever it is.
int ItemType(int propertyType, int flags)
{
    return (flags & PROPERTY_NOSET) ? ITEM_NoSet : propertyType + 1;
}

// The value of a read-only property as text.
void SetReadOnlyText(CPropertyListSubItem* item, const CObjectProperties& props, int type,
                     const char* category, const char* name)
{
    char text[TEXT_SIZE] = {};
    switch (type)
    {
    case PROPTYPE_String:
        // Strings go to the item directly, without passing through the local buffer. The return is
        // needed, because the call after the switch would overwrite the value with the empty
        // buffer.
        item->SetValueString(props.GetValS(category, name));
        return;
    case PROPTYPE_Bool:
        // Always in English words, whatever the list's yes/no setting.
        std::snprintf(text, sizeof(text), "%s", props.GetValB(category, name) ? "True" : "False");
        break;
    case PROPTYPE_Int:
        std::snprintf(text, sizeof(text), "%i", props.GetValI(category, name));
        break;
    case PROPTYPE_Float:
        // Rounded to three decimals, so 1.23456 shows as 1.235.
        std::snprintf(text, sizeof(text), "%.3f", double(props.GetValF(category, name)));
        break;
    case PROPTYPE_Vector2:
    {
        vector2 v = props.GetValVec2(category, name);
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f)", double(v.x), double(v.y));
        break;
    }
    case PROPTYPE_Vector3:
    {
        vector3 v = props.GetValVec3(category, name);
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f,Z=%.3f)", double(v.x), double(v.y),
                      double(v.z));
        break;
    }
    case PROPTYPE_Vector4:
    {
        vector4 v = props.GetValVec4(category, name);
        std::snprintf(text, sizeof(text), "(X=%.3f,Y=%.3f,Z=%.3f,W=%.3f)", double(v.x), double(v.y),
                      double(v.z), double(v.w));
        break;
    }
    case PROPTYPE_Color:
    {
        color4 c = props.GetValColor(category, name);
        // Alpha is not shown here, though the editable form of a color carries it as the fourth
        // component.
        std::snprintf(text, sizeof(text), "(R=%i,G=%i,B=%i)", c.getRi(), c.getGi(), c.getBi());
        break;
    }
    case PROPTYPE_Rotation:
    {
        vector3 v = props.GetValRot(category, name);
        std::snprintf(text, sizeof(text), "(Pitch=%.1f,Yaw=%.1f,Roll=%.1f)", double(v.x),
                      double(v.y), double(v.z));
        break;
    }
    case PROPTYPE_Enum:
    {
        const char* entry = props.GetValEnum(category, name);
        // An enum without a current entry shows as empty text, since a null pointer must not reach
        // %s.
        std::snprintf(text, sizeof(text), "%s", entry ? entry : "");
        break;
    }
    default:
        // A type not handled above leaves the item's text as it was.
        return;
    }
    item->SetValueString(text);
}

// The value of an editable property in the sub item's value fields; options are added
// to an enum's item only when asked.
void SetEditableValue(CPropertyListSubItem* item, const CObjectProperties& props, int index,
                      const char* category, const char* name, bool addOptions)
{
    switch (props.GetPropertyType(index))
    {
    case PROPTYPE_String:
        item->SetValueString(props.GetValS(category, name));
        break;
    case PROPTYPE_Bool:
        item->SetValueNumber(props.GetValB(category, name) ? 1 : 0);
        break;
    case PROPTYPE_Int:
        item->SetValueNumber(props.GetValI(category, name));
        break;
    case PROPTYPE_Float:
        item->SetValueFloat(props.GetValF(category, name));
        break;
    case PROPTYPE_Vector2:
    {
        vector2 v = props.GetValVec2(category, name);
        // The item keeps vectors of each size in one vector4, so the unused components are filled
        // with zero.
        item->SetValueVector(vector4(v.x, v.y, 0.0f, 0.0f));
        break;
    }
    case PROPTYPE_Vector3:
    {
        vector3 v = props.GetValVec3(category, name);
        item->SetValueVector(vector4(v.x, v.y, v.z, 0.0f));
        break;
    }
    case PROPTYPE_Vector4:
        item->SetValueVector(props.GetValVec4(category, name));
        break;
    case PROPTYPE_Color:
    {
        color4 c = props.GetValColor(category, name);
        // The row holds color components on the 0 to 255 scale. lCore_UpdateObjProperties divides
        // by 255 on the way back, so the two places must change together.
        item->SetValueVector(
            vector4(float(c.getRi()), float(c.getGi()), float(c.getBi()), float(c.getAi())));
        break;
    }
    case PROPTYPE_Rotation:
    {
        vector3 v = props.GetValRot(category, name);
        item->SetValueVector(vector4(v.x, v.y, v.z, 0.0f));
        break;
    }
    case PROPTYPE_Enum:
    {
        CPropertyEnum* names = props.GetPropertyEnum(index);
        if (addOptions && names)
            for (int i = 0; i < names->GetCount(); ++i)
                item->AddOptionString(names->Get(i));
        // The row keeps the position of the current entry among the enum's names, not its text. An
        // enum without a name list gets -1.
        item->SetValueNumber(names ? names->GetIndex(props.GetValEnum(category, name)) : -1);
        break;
    }
    default:
        break;
    }
}

// Chooses by the same flag as ItemType, so a row created as ITEM_NoSet gets text and the others
// get typed values.
void SetItemValue(CPropertyListSubItem* item, const CObjectProperties& props, int index,
                  bool addOptions)
{
    const char* category = props.GetPropertyCategory(index);
    const char* name = props.GetPropertyName(index);
    if (props.GetPropertyFlags(index) & PROPERTY_NOSET)
        SetReadOnlyText(item, props, props.GetPropertyType(index), category, name);
    else
        SetEditableValue(item, props, index, category, name, addOptions);
}
} // namespace

// Any rows and unsaved edits in the list are dropped first. If either pointer is null, the list is
// left untouched.
void lCore_FillPropertyListWnd(CPropertyList* list, CObjectProperties* properties)
{
    if (!list || !properties)
        return;
    list->RemoveAllItems();
    for (int i = 0; i < properties->GetPropertiesNum(); ++i)
    {
        const char* category = properties->GetPropertyCategory(i);
        const char* name = properties->GetPropertyName(i);
        const int type = ItemType(properties->GetPropertyType(i), properties->GetPropertyFlags(i));
        // Fails harmlessly once the category has its head item.
        list->AddHeadItem(category, category);
        // A second property of the same category and name gets no item of its own.
        if (!list->AddSubItem(category, name, name, type))
            continue;
        // AddSubItem's answer is used only as success or failure, so the new row is fetched by its
        // category and name.
        CPropertyListSubItem* item = list->GetSubItem(category, name);
        if (!item)
            continue;
        // The row is new and has no options yet, so this is the one place that asks for an enum's
        // options to be added.
        SetItemValue(item, *properties, i, true);
    }
}

// Adds and removes no rows: a property without a row is passed over, and a row without a property
// keeps its value. Options are not added again, as each refresh would otherwise repeat them in the
// enum rows.
void lCore_UpdatePropertyListWnd(CPropertyList* list, CObjectProperties* properties)
{
    if (!list || !properties)
        return;
    for (int i = 0; i < properties->GetPropertiesNum(); ++i)
        if (CPropertyListSubItem* item = list->GetSubItem(properties->GetPropertyCategory(i),
                                                          properties->GetPropertyName(i)))
            SetItemValue(item, *properties, i, false);
}

// The reverse of filling: reads each row's value field according to the property's type and stores
// it in the properties. Properties without a row keep their values.
void lCore_UpdateObjProperties(CPropertyList* list, CObjectProperties* properties)
{
    if (!list || !properties)
        return;
    for (int i = 0; i < properties->GetPropertiesNum(); ++i)
    {
        // These rows hold formatted text, with floats already rounded, so there is no exact value
        // to read back.
        if (properties->GetPropertyFlags(i) & PROPERTY_NOSET)
            continue;
        const char* category = properties->GetPropertyCategory(i);
        const char* name = properties->GetPropertyName(i);
        CPropertyListSubItem* item = list->GetSubItem(category, name);
        if (!item)
            continue;
        // Points into the row itself, so edits are read in place. Only the vector, rotation and
        // color cases use it, each taking as many components as it needs.
        const float* v = item->vectorValue;
        switch (properties->GetPropertyType(i))
        {
        case PROPTYPE_String:
            properties->SetValS(category, name, item->GetValueString());
            break;
        case PROPTYPE_Bool:
            properties->SetValB(category, name, item->GetValueNumber() != 0);
            break;
        case PROPTYPE_Int:
            properties->SetValI(category, name, item->GetValueNumber());
            break;
        case PROPTYPE_Float:
            properties->SetValF(category, name, item->GetValueFloat());
            break;
        case PROPTYPE_Vector2:
            properties->SetValVec2(category, name, vector2(v[0], v[1]));
            break;
        case PROPTYPE_Vector3:
        case PROPTYPE_Rotation:
            properties->SetValVec3(category, name, vector3(v[0], v[1], v[2]));
            break;
        case PROPTYPE_Vector4:
            properties->SetValVec4(category, name, item->GetValueVector());
            break;
        case PROPTYPE_Color:
            // Brings the row's 0 to 255 scale back to fractions: 255 becomes 1.0 and 51 becomes
            // 0.2. Alpha is included, so it survives the round trip.
            properties->SetValColor(
                category, name, color4(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, v[3] / 255.0f));
            break;
        case PROPTYPE_Enum:
            // Passes the entry's position, which is what SetEditableValue stored in the row.
            properties->SetValEnum(category, name, item->GetValueNumber());
            break;
        default:
            break;
        }
    }
}
