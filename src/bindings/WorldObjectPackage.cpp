// The WorldObject package: the world object kinds, property types and property flags as
// constants, and CObjectProperties and CPropertyEnum as script classes. Every state
// opens it. The Add methods' flags default to PROPERTY_ARCHIVE when a script leaves them
// out.
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "world/WorldObject.h"

using namespace binding;

namespace
{
using Props = CObjectProperties;
using Flags = Default<int, PROPERTY_ARCHIVE>;

// Taking the object as a leading Props& is what lets Method<AddS> register this free function as a
// script method, called the same way as the member pointers in the table. The wrapper exists for
// its Flags parameter: a call with three arguments arrives with f holding PROPERTY_ARCHIVE, while
// an explicit fourth argument replaces that value as a whole and is not combined with it.
bool AddS(Props& p, const char* c, const char* n, const char* text, Flags f)
{
    return p.AddS(c, n, text, f);
}
bool AddB(Props& p, const char* c, const char* n, bool v, Flags f)
{
    return p.AddB(c, n, v, f);
}
bool AddI(Props& p, const char* c, const char* n, int v, Flags f)
{
    return p.AddI(c, n, v, f);
}
bool AddF(Props& p, const char* c, const char* n, float v, Flags f)
{
    return p.AddF(c, n, v, f);
}
// A missing vector or colour adds nothing.
bool AddVec2(Props& p, const char* c, const char* n, const vector2* v, Flags f)
{
    // The test has to come first: && stops at a null v, so *v is never evaluated and the script
    // gets false, the same type of answer the member itself gives.
    return v && p.AddVec2(c, n, *v, f);
}
bool AddVec3(Props& p, const char* c, const char* n, const vector3* v, Flags f)
{
    return v && p.AddVec3(c, n, *v, f);
}
bool AddVec4(Props& p, const char* c, const char* n, const vector4* v, Flags f)
{
    return v && p.AddVec4(c, n, *v, f);
}
bool AddColor(Props& p, const char* c, const char* n, const color4* v, Flags f)
{
    return v && p.AddColor(c, n, *v, f);
}
// A rotation travels as a vector3, so the script passes the same type as for AddVec3; only the
// member called here makes the property a rotation.
bool AddRot(Props& p, const char* c, const char* n, const vector3* v, Flags f)
{
    return v && p.AddRot(c, n, *v, f);
}
// The pointer itself is handed on and not dereferenced here, so how a null one is taken is up to
// Props::AddEnum.
bool AddEnum(Props& p, const char* c, const char* n, const CPropertyEnum* names, Flags f)
{
    return p.AddEnum(c, n, names, f);
}
// There is no value parameter, so the flags come third for a script and not fourth as in the other
// Add methods.
bool AddAbstract(Props& p, const char* c, const char* n, Flags f)
{
    return p.AddAbstract(c, n, f);
}
// The setters take a reference where the adders take a pointer, so there is no missing-value case
// in here: the binding must already have a real vector when it calls. They also take no flags and
// return nothing to the script.
void SetValVec2(Props& p, const char* c, const char* n, const vector2& v)
{
    p.SetValVec2(c, n, v);
}
// Two rows of the table use this wrapper, SetValVec3 and SetValRot, so a change here alters both
// script methods.
void SetValVec3(Props& p, const char* c, const char* n, const vector3& v)
{
    p.SetValVec3(c, n, v);
}
void SetValVec4(Props& p, const char* c, const char* n, const vector4& v)
{
    p.SetValVec4(c, n, v);
}
void SetValColor(Props& p, const char* c, const char* n, const color4& v)
{
    p.SetValColor(c, n, v);
}

using EnumByName = void (Props::*)(const char*, const char*, const char*);
using EnumByIndex = void (Props::*)(const char*, const char*, int);
using ModifiedByName = bool (Props::*)(const char*, const char*) const;
using ModifiedByIndex = bool (Props::*)(int) const;

// The name is made from the constant's own spelling: KIND(WorldObj_Sky) becomes
// Constant("WorldObj_Sky", WorldObj_Sky). Renaming a constant in C++ therefore renames it for
// scripts too.
#define KIND(NAME) Constant(#NAME, NAME)

// The vector types are named although s_rows opens no class for them, since the Add and SetVal
// wrappers take them as arguments.
const char* const s_types[] = {"CObjectProperties", "CPropertyEnum", "vector2", "color4",
                               "vector4",           "vector3"};

// Order matters in this table: the rows between a Class and its EndClass belong to that class, so
// a method moved past EndClass would leave it. SetValEnum and IsModified are overloaded in C++,
// and the casts pick one member each. The OverMethod row follows the Function row of the same name
// and adds the second form, so SetValEnum takes either a string or an int as its third argument,
// and IsModified either two strings or one int. ReleaseDelete serves both the collector and the
// explicit delete of the two property classes, so either way an object is released alike.
const Registration s_rows[] = {
    KIND(WorldObj_Void),
    KIND(WorldObj_StaticMesh),
    KIND(WorldObj_SVWorldMesh),
    KIND(WorldObj_Light),
    KIND(WorldObj_ParticleSystem),
    KIND(WorldObj_Entity),
    KIND(WorldObj_SkeletalModel),
    KIND(WorldObj_KeyframeModel),
    KIND(WorldObj_StaticModel),
    KIND(WorldObj_Path),
    KIND(WorldObj_Camera),
    KIND(WorldObj_Audio),
    KIND(WorldObj_Portal),
    KIND(WorldObj_VolumetricFog),
    KIND(WorldObj_FluidEffect),
    KIND(WorldObj_PathBlocker),
    KIND(WorldObj_Sky),
    KIND(WorldObj_FXSystem),
    KIND(WorldObj_Billboard),
    KIND(WorldObj_Mirror),
    KIND(WorldObj_Espionage),
    KIND(PROPERTY_ARCHIVE),
    KIND(PROPERTY_NOSET),
    KIND(PROPERTY_NOEDITOR),
    KIND(PROPTYPE_String),
    KIND(PROPTYPE_Bool),
    KIND(PROPTYPE_Int),
    KIND(PROPTYPE_Float),
    KIND(PROPTYPE_Vector2),
    KIND(PROPTYPE_Vector3),
    KIND(PROPTYPE_Vector4),
    KIND(PROPTYPE_Color),
    KIND(PROPTYPE_Rotation),
    KIND(PROPTYPE_Enum),
    KIND(PROPTYPE_Abstract),

    // GetValColor hands out colours in every kind, also where the Misc package (which
    // gives color4 its members) is not opened: the class is declared for its collector.
    Class("color4", "", Collect<ReleaseDelete<color4>>),
    EndClass(),

    Class("CPropertyEnum", "", Collect<ReleaseDelete<CPropertyEnum>>),
    Function("Add", Method<&CPropertyEnum::Add>),
    Function("Get", Method<&CPropertyEnum::Get>),
    Function("GetCount", Method<&CPropertyEnum::GetCount>),
    Function("Remove", Method<&CPropertyEnum::Remove>),
    Function("RemoveAll", Method<&CPropertyEnum::RemoveAll>),
    Function("Copy", Method<&CPropertyEnum::Copy>),
    Function("GetIndex", Method<&CPropertyEnum::GetIndex>),
    Function("new", Static<New<CPropertyEnum>>),
    Function("delete", Delete<CPropertyEnum, ReleaseDelete<CPropertyEnum>>),
    EndClass(),

    Class("CObjectProperties", "", Collect<ReleaseDelete<Props>>),
    Function("AddS", Method<AddS>),
    Function("AddB", Method<AddB>),
    Function("AddI", Method<AddI>),
    Function("AddF", Method<AddF>),
    Function("AddVec2", Method<AddVec2>),
    Function("AddVec3", Method<AddVec3>),
    Function("AddVec4", Method<AddVec4>),
    Function("AddColor", Method<AddColor>),
    Function("AddRot", Method<AddRot>),
    Function("AddEnum", Method<AddEnum>),
    Function("AddAbstract", Method<AddAbstract>),
    Function("GetValS", Method<&Props::GetValS>),
    Function("GetValB", Method<&Props::GetValB>),
    Function("GetValI", Method<&Props::GetValI>),
    Function("GetValF", Method<&Props::GetValF>),
    Function("GetValVec2", Method<&Props::GetValVec2>),
    Function("GetValVec3", Method<&Props::GetValVec3>),
    Function("GetValVec4", Method<&Props::GetValVec4>),
    Function("GetValColor", Method<&Props::GetValColor>),
    Function("GetValRot", Method<&Props::GetValRot>),
    Function("GetValEnum", Method<&Props::GetValEnum>),
    Function("GetValEnumI", Method<&Props::GetValEnumI>),
    Function("SetValS", Method<&Props::SetValS>),
    Function("SetValB", Method<&Props::SetValB>),
    Function("SetValI", Method<&Props::SetValI>),
    Function("SetValF", Method<&Props::SetValF>),
    Function("SetValVec2", Method<SetValVec2>),
    Function("SetValVec3", Method<SetValVec3>),
    Function("SetValRot", Method<SetValVec3>),
    Function("SetValVec4", Method<SetValVec4>),
    Function("SetValColor", Method<SetValColor>),
    Function("SetValEnum", Method<static_cast<EnumByName>(&Props::SetValEnum)>),
    OverMethod<static_cast<EnumByIndex>(&Props::SetValEnum)>("SetValEnum"),
    Function("IsModified", Method<static_cast<ModifiedByName>(&Props::IsModified)>),
    OverMethod<static_cast<ModifiedByIndex>(&Props::IsModified)>("IsModified"),
    Function("IsValid", Method<&Props::IsValid>),
    Function("GetPropertiesNum", Method<&Props::GetPropertiesNum>),
    Function("GetPropertyName", Method<&Props::GetPropertyName>),
    Function("GetPropertyCategory", Method<&Props::GetPropertyCategory>),
    Function("GetPropertyType", Method<&Props::GetPropertyType>),
    Function("GetPropertyFlags", Method<&Props::GetPropertyFlags>),
    Function("GetPropertyEnum", Method<&Props::GetPropertyEnum>),
    Function("Remove", Method<&Props::Remove>),
    Function("RemoveAll", Method<&Props::RemoveAll>),
    Function("SetBoolAsYesNo", Method<&Props::SetBoolAsYesNo>),
    Function("IsBoolAsYesNo", Method<&Props::IsBoolAsYesNo>),
    Function("new", Static<New<Props>>),
    Function("delete", Delete<Props, ReleaseDelete<Props>>),
    EndClass(),
};

#undef KIND
} // namespace

// The initialisers are positional, each array followed by its own count. CountOf takes the counts
// from the arrays, so a new row or type name needs no edit here.
const Package g_WorldObjectPackage = {"WorldObject", s_types,         CountOf(s_types),
                                      s_rows,        CountOf(s_rows), false};

// This has the signature of a Lua C function. When Lua calls it as one, the int passed through
// from OpenPackage is read as the number of results left on the stack.
int OpenWorldObjectPackage(lua_State* L)
{
    return OpenPackage(L, g_WorldObjectPackage);
}
