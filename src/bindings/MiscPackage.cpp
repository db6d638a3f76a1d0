// The Misc package: the lMisc_ number and bit functions, the interpolator's constants,
// and the engine's small utility classes as script classes: CIpol, color4, the list
// classes CNode, CList, CStrNode and CStrList, String and CObjectStates. The editor and
// game kinds open it.
//
// The list classes link and unlink nodes in place. Scripts can misuse them in ways the
// engine's own code never does, so the wrappers keep the links sound: a node is
// unlinked before it is linked again, a node is never linked to itself, deleting or
// collecting a node unlinks it first, and deleting a list unlinks its nodes (they stay
// alive) so none points into freed memory. User pointers are light user data.
#include "bindings/ObjectTypes.h"
#include "bindings/Packages.h"
#include "common/Messages.h"

#include <cstdlib>
#include <unordered_set>

using namespace binding;

// ---- lMisc_ functions ----------------------------------------------------------------

namespace
{
// Empties the list and frees its nodes; the list object itself stays alive and can be filled
// again. This differs from deleting the list, which leaves the nodes alive.
int DeleteStrListNodes(lua_State* L)
{
    auto* list = static_cast<CStrList*>(ToObject(L, 1, "CStrList"));
    if (!list)
        return 0;
    // Each node leaves the collector's table and its box as an explicit delete does, so
    // a script still holding one reads it as gone.
    while (CNode* node = list->RemHead())
    {
        // Clearing the stack makes the node its only value, at index 1, just as if a script had
        // called delete on it. The list is still reached through the C++ pointer.
        lua_settop(L, 0);
        PushObject(L, node, "CStrNode");
        // Plain ReleaseDelete is enough, because RemHead has already taken the node out of the
        // list. The type name has to be CStrNode so that the node is destroyed as its own class.
        DeleteObject(L, "CStrNode", ReleaseDelete<CStrNode>, sizeof(CStrNode));
    }
    // The last round may leave values on the stack; the script gets no results.
    lua_settop(L, 0);
    return 0;
}

float lMisc_StringToFloat(const char* text)
{
    // atof must not be given a null pointer. It reads as far as the text makes a number: "1.5abc"
    // gives 1.5, and text without a number at its start gives 0.
    return text ? static_cast<float>(std::atof(text)) : 0.0f;
}
int lMisc_FloatToInt(float x)
{
    // NumberAs does the conversion, as it does for the positions in FindSubstring, because a plain
    // cast of a float too large for an int is undefined in C++.
    return NumberAs<int>(x);
}
int lMisc_BitwiseAND(int a, int b)
{
    // For example 12 and 10, binary 1100 and 1010, share only the bit of value 8, so the result is
    // 8.
    return a & b;
}
int lMisc_BitwiseIncOR(int a, int b)
{
    // With the same 12 and 10 the result is 14, every bit that is set in at least one of them.
    return a | b;
}
int lMisc_BitwiseExcOR(int a, int b)
{
    // 12 and 10 give 6, the bits in which they differ. Applying the same b a second time brings a
    // back.
    return a ^ b;
}
bool lMisc_IsBitSet(int a, int b)
{
    // b is a mask and not a bit's position: to test bit 3 a script passes 8. One shared bit is
    // enough, so 4 tested against 6 is true.
    return (a & b) != 0;
}

// ---- CIpol ---------------------------------------------------------------------------

// A curve a slot has claimed is that slot's to free: a script's delete is refused, and
// the collector leaves it.
void ReleaseCurve(void* object)
{
    auto* curve = static_cast<CIpol*>(object);
    // The collector comes through here too, so the test on owned has to be in this function and
    // not only in DeleteCurve.
    if (curve && !curve->owned)
        delete curve;
}

// The refusal happens before Delete is entered. ReleaseCurve alone would spare the curve, but the
// script's object would still be treated as deleted; refused here, it stays usable.
int DeleteCurve(lua_State* L)
{
    const auto* curve = static_cast<const CIpol*>(ToObject(L, 1, "CIpol"));
    if (curve && curve->owned)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT,
                             "CIpol:delete: the curve belongs to a shader or material, refused\n");
        // The script gets a message but no error, so it runs on after the refused call.
        return 0;
    }
    // An object that is missing or of another type also reaches this line and is left to Delete.
    return Delete<CIpol, ReleaseCurve>(L);
}

// The digit in these names is the number of values stored with the time t. The curve itself is
// called c, so the values run a, b, d, e with no c among them.
void AddKey1f(CIpol& c, float t, float a)
{
    c.AddKey1f(t, a);
}
void AddKey2f(CIpol& c, float t, float a, float b)
{
    c.AddKey2f(t, a, b);
}
void AddKey3f(CIpol& c, float t, float a, float b, float d)
{
    c.AddKey3f(t, a, b, d);
}
// The void return type means that a script gets no result from adding a key.
void AddKey4f(CIpol& c, float t, float a, float b, float d, float e)
{
    c.AddKey4f(t, a, b, d, e);
}
// Indices outside the keys change nothing (Set) and read zeros (Get).
void SetKey1f(CIpol& c, int i, float t, float a)
{
    // The index goes on unchecked; the curve's own SetKey1f does the range test.
    c.SetKey1f(i, t, a);
}
void SetKey2f(CIpol& c, int i, float t, float a, float b)
{
    c.SetKey2f(i, t, a, b);
}
void SetKey3f(CIpol& c, int i, float t, float a, float b, float d)
{
    c.SetKey3f(i, t, a, b, d);
}
void SetKey4f(CIpol& c, int i, float t, float a, float b, float d, float e)
{
    c.SetKey4f(i, t, a, b, d, e);
}
void GetKey1f(const CIpol& c, int i, float& t, float& a)
{
    // CIpol's GetKey1f leaves its outputs alone for an index outside the keys. Clearing them first
    // gives the script zeros then, and not whatever the references held before.
    t = a = 0.0f;
    c.GetKey1f(i, t, a);
}
void GetKey2f(const CIpol& c, int i, float& t, float& a, float& b)
{
    t = a = b = 0.0f;
    c.GetKey2f(i, t, a, b);
}
void GetKey3f(const CIpol& c, int i, float& t, float& a, float& b, float& d)
{
    t = a = b = d = 0.0f;
    c.GetKey3f(i, t, a, b, d);
}
// The float references come back as results, so a script receives the time followed by the four
// values.
void GetKey4f(const CIpol& c, int i, float& t, float& a, float& b, float& d, float& e)
{
    t = a = b = d = e = 0.0f;
    c.GetKey4f(i, t, a, b, d, e);
}

// ---- color4 --------------------------------------------------------------------------

color4* NewColorRGB(float r, float g, float b)
{
    // A colour made from three numbers is opaque, with alpha 1.
    return new (std::nothrow) color4(r, g, b, 1.0f);
}
color4* NewColorDefault()
{
    // A colour made without arguments is opaque black. It spells out its components and so does
    // not depend on what color4's own default constructor would set.
    return new (std::nothrow) color4(0.0f, 0.0f, 0.0f, 1.0f);
}
// Leaving out the alpha sets it to 1; it does not keep the alpha the colour had before.
void SetColor(color4& c, float r, float g, float b, Default<float, 1> a)
{
    c.set(r, g, b, a);
}
int ColorToInt(float x)
{
    float v = x * 255.0f;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up as 0
    // and never reaches the cast.
    if (!(v > 0.0f))
        return 0;
    // The upper limit is tested before the cast, since converting a float beyond the range of int
    // is undefined.
    return v >= 255.0f ? 255 : static_cast<int>(v);
}

// ---- The list classes ----------------------------------------------------------------

template <class T> void ReleaseNode(void* object)
{
    // The object arrives as an untyped pointer, so T must be its real class. CNode has no virtual
    // functions, and deleting a CStrNode as a CNode would skip the derived class's cleanup.
    auto* node = static_cast<T*>(object);
    // Unlinking comes first, or the neighbours would keep pointing at freed memory. Nodes in no
    // list come this way too, so Remove has to accept them.
    node->Remove();
    delete node;
}
void ReleaseList(void* object)
{
    auto* list = static_cast<CList*>(object);
    // The body is empty because RemHead does the work in the condition: it unlinks one node each
    // time and returns null once the list is empty.
    while (list->RemHead())
    {
    }
    delete list;
}
// Does the same as ReleaseList, but casts to CStrList so that the list is destroyed as its own
// class.
void ReleaseStrList(void* object)
{
    auto* list = static_cast<CStrList*>(object);
    while (list->RemHead())
    {
    }
    delete list;
}

void InsertAfter(CNode& self, CNode& other)
{
    // These tests stand before Remove, so a refused call leaves self where it was. A node without
    // a next link offers no place to insert after.
    if (&self == &other || !other.next)
        return;
    self.Remove();
    // In a list A, B, C, calling C:InsertAfter(A) first leaves A, B and then gives A, C, B.
    self.InsertAfter(&other);
}
void InsertBefore(CNode& self, CNode& other)
{
    // The mirror image of InsertAfter: it is the link to the previous node that other must have.
    if (&self == &other || !other.prev)
        return;
    self.Remove();
    self.InsertBefore(&other);
}
void AddHead(CList& list, CNode& node)
{
    // The node may already be in this list or in another one. Taking it out first turns the call
    // into a move: adding C to the head of A, B, C gives C, A, B.
    node.Remove();
    list.AddHead(&node);
}
void AddTail(CList& list, CNode& node)
{
    // Adding a node that is already in the list moves it to the end, so it never appears twice.
    node.Remove();
    list.AddTail(&node);
}

// The plain list nodes the scripts made: the only ones CNode:delete frees. A CNode box can
// also reach an engine object through a list (a window among its siblings, by GetNext),
// which a node's delete would free as the wrong class.
std::unordered_set<const void*>& ScriptNodes()
{
    // Built on first use and shared by every Lua state in the process. It holds bare addresses and
    // keeps no node alive.
    static std::unordered_set<const void*> nodes;
    return nodes;
}
CNode* NewScriptNode()
{
    auto* node = new (std::nothrow) CNode;
    // A failed allocation is not entered, so null is never in the set.
    if (node)
        ScriptNodes().insert(node);
    return node;
}
void ReleaseScriptNode(void* object)
{
    // The address has to leave the set before the memory is freed. Otherwise a later object placed
    // at the same address would pass for a node a script made.
    ScriptNodes().erase(object);
    ReleaseNode<CNode>(object);
}
int DeleteNode(lua_State* L)
{
    const void* node = ToObject(L, 1, "CNode");
    // A null node, from a wrong or missing argument, skips the refusal and is left to Delete. A
    // CStrNode passed to CNode:delete is refused, because string nodes are never entered in the
    // set.
    if (node && ScriptNodes().count(node) == 0)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT,
                             "CNode:delete: the node is not one a script made, refused\n");
        return 0;
    }
    // ReleaseScriptNode is also the collector's function for CNode, so both ways of freeing a node
    // keep the set up to date.
    return Delete<CNode, ReleaseScriptNode>(L);
}

CNode* NewNodeWithPtr(void* p)
{
    // Going through NewScriptNode enters the node in the set; one made with new directly would be
    // refused by CNode:delete.
    CNode* node = NewScriptNode();
    if (node)
        node->ptr = p;
    return node;
}
CStrNode* NewStrNodeWithPtr(void* p)
{
    // No entry in ScriptNodes is needed: CStrNode has a delete row of its own that does not
    // consult the set.
    auto* node = new (std::nothrow) CStrNode;
    if (node)
        node->ptr = p;
    return node;
}

CStrNode* StrNodeNext(CStrNode& n)
{
    // GetNext returns a plain CNode. The cast gives the script a CStrNode, on which GetName works.
    // It is not checked at run time, so it holds only where the neighbour really is a CStrNode.
    return static_cast<CStrNode*>(n.GetNext());
}
CStrNode* StrNodePrev(CStrNode& n)
{
    return static_cast<CStrNode*>(n.GetPrev());
}
CStrNode* StrListHead(CStrList& l)
{
    // An empty list's null stays null through the cast.
    return static_cast<CStrNode*>(l.GetHead());
}
CStrNode* StrListTail(CStrList& l)
{
    return static_cast<CStrNode*>(l.GetTail());
}
CStrNode* StrListRemHead(CStrList& l)
{
    // The node is unlinked but not freed; it goes to the script, which can add it elsewhere or
    // delete it.
    return static_cast<CStrNode*>(l.RemHead());
}
CStrNode* StrListRemTail(CStrList& l)
{
    return static_cast<CStrNode*>(l.RemTail());
}

// ---- String --------------------------------------------------------------------------

String* ToUpper(String& s)
{
    // The string is changed in place and the same object is returned, so calls can be chained and
    // no copy is made. A script that needs the old text must copy it first.
    s.ToUpper();
    return &s;
}
String* ToLower(String& s)
{
    s.ToLower();
    return &s;
}
String Mid(const String& s, int start, Default<int, -1> count)
{
    // The result is a new String and s is unchanged. A call without a count passes -1 on.
    return s.Mid(start, count);
}
// The character comes as its code, so 65 looks for "A". start must be given in this form, while
// end falls back to -1.
int FindChar(const String& s, int ch, int start, Default<int, -1> end)
{
    return s.Find(static_cast<char>(ch), start, end);
}
int ReverseFind(const String& s, int ch)
{
    // The code is narrowed to a char here as well, so only its lowest 8 bits count.
    return s.ReverseFind(static_cast<char>(ch));
}

using SetText = bool (String::*)(const char*);
using SetString = bool (String::*)(const String&);
using CompareString = int (String::*)(const String&) const;
using CompareText = int (String::*)(const char*) const;

// The substring form of Find: its start and end are optional, so it is told apart by
// its second argument alone.
bool IsFindSubstring(lua_State* L)
{
    // In the character form the second argument is a number, so a String object there settles
    // which form is meant, however many arguments follow.
    return ToObject(L, 1, "String") && ToObject(L, 2, "const String");
}
int FindSubstring(lua_State* L)
{
    auto* self = static_cast<String*>(ToObject(L, 1, "String"));
    auto* sub = static_cast<String*>(ToObject(L, 2, "const String"));
    if (!self || !sub)
        return 0;
    // The argument count shows which of the optional positions were given: with two arguments the
    // search uses 0 and -1, with three only the end falls back to -1.
    int top = lua_gettop(L);
    int start = top >= 3 ? NumberAs<int>(lua_tonumber(L, 3)) : 0;
    int end = top >= 4 ? NumberAs<int>(lua_tonumber(L, 4)) : -1;
    lua_pushnumber(L, self->Find(*sub, start, end));
    return 1;
}
// Filled in by hand, because the row needs IsFindSubstring as its test for a match; the Over
// helpers take only the function itself.
constexpr Registration FindSubstringRow = {REG_OVERLOAD, "Find",  FindSubstring,  nullptr, 0,
                                           nullptr,      nullptr, IsFindSubstring};

// ---- CObjectStates -------------------------------------------------------------------

// Values are truncated to an int before they narrow to the field's width.
void UseState(CObjectStates& s, int slot)
{
    s.UseState(slot);
}
bool WriteByte(CObjectStates& s, int slot, int value)
{
    // Only the lowest 8 bits are kept: 300 is written as 44 and -1 as 255. WriteChar is registered
    // with this same function, so it stores the same bits.
    return s.WriteByte(slot, static_cast<uint8_t>(value));
}
bool WriteShort(CObjectStates& s, int slot, int value)
{
    // Values from -32768 to 32767 pass unchanged; 40000 becomes -25536.
    return s.WriteShort(slot, static_cast<int16_t>(value));
}
bool WriteLong(CObjectStates& s, int slot, int value)
{
    // The value is already an int, so nothing is cut off.
    return s.WriteLong(slot, value);
}
bool WriteFloat(CObjectStates& s, int slot, float value)
{
    return s.WriteFloat(slot, value);
}
bool WriteText(CObjectStates& s, int slot, const char* text)
{
    return s.WriteString(slot, text);
}
bool WriteStringObject(CObjectStates& s, int slot, const String& text)
{
    // The overload for String objects; both forms are registered as WriteString, the plain text
    // form first.
    return s.WriteString(slot, text);
}

// ---- Registrations -------------------------------------------------------------------

const char* const s_types[] = {"CList",        "String", "CObjectStates", "CStrNode", "color4",
                               "CStoreBuffer", "CNode",  "CStrList",      "CIpol"};

// The script name is made from the C++ name, so the two can't drift apart when a function is
// renamed.
#define MISC(NAME) Function(#NAME, Wrap<NAME>)
// Works the same way for constants: the name and the value come from one identifier.
#define KIND(NAME) Constant(#NAME, NAME)

// A class that names a base stands after it: CNode comes before CStrNode and CObjectStates, and
// CList before CStrList. CStrNode and CStrList register GetNext, GetHead and the like again, so
// that scripts get string nodes from them. A row for a new node class should release through
// ReleaseNode, which unlinks before it deletes.
const Registration s_rows[] = {
    KIND(IPOL_STEP),
    KIND(IPOL_LINEAR),
    KIND(IPOL_QUATERNION),
    KIND(IPOL_CUBIC),
    KIND(IPOL_SPLINE),
    KIND(REPTYPE_ONESHOT),
    KIND(REPTYPE_LOOP),
    KIND(REPTYPE_PINGPONG),

    Function("lMisc_DeleteStrListNodes", DeleteStrListNodes),
    MISC(lMisc_StringToFloat),
    MISC(lMisc_FloatToInt),
    MISC(lMisc_BitwiseAND),
    MISC(lMisc_BitwiseIncOR),
    MISC(lMisc_BitwiseExcOR),
    MISC(lMisc_IsBitSet),

    Class("CIpol", "", Collect<ReleaseCurve>),
    Function("new", Static<New<CIpol>>),
    Function("delete", DeleteCurve),
    Function("SetIpolType", Method<&CIpol::SetIpolType>),
    Function("GetIpolType", Method<&CIpol::GetIpolType>),
    Function("SetRepType", Method<&CIpol::SetRepType>),
    Function("GetRepType", Method<&CIpol::GetRepType>),
    Function("SetTimeScale", Method<&CIpol::SetTimeScale>),
    Function("GetTimeScale", Method<&CIpol::GetTimeScale>),
    Function("AddKey1f", Method<AddKey1f>),
    Function("AddKey2f", Method<AddKey2f>),
    Function("AddKey3f", Method<AddKey3f>),
    Function("AddKey4f", Method<AddKey4f>),
    Function("DeleteKey", Method<&CIpol::DeleteKey>),
    Function("GetVal1f", Method<&CIpol::GetVal1f>),
    Function("GetVal2f", Method<&CIpol::GetVal2f>),
    Function("GetVal3f", Method<&CIpol::GetVal3f>),
    Function("GetVal4f", Method<&CIpol::GetVal4f>),
    Function("BeginKeys", Method<&CIpol::BeginKeys>),
    Function("SetKey1f", Method<SetKey1f>),
    Function("SetKey2f", Method<SetKey2f>),
    Function("SetKey3f", Method<SetKey3f>),
    Function("SetKey4f", Method<SetKey4f>),
    Function("EndKeys", Method<&CIpol::EndKeys>),
    Function("GetKeyInfo", Method<&CIpol::GetKeyInfo>),
    Function("GetKey1f", Method<GetKey1f>),
    Function("GetKey2f", Method<GetKey2f>),
    Function("GetKey3f", Method<GetKey3f>),
    Function("GetKey4f", Method<GetKey4f>),
    EndClass(),

    Class("color4", "", Collect<ReleaseDelete<color4>>),
    Variable("r", GetMember<&color4::r>, SetMember<&color4::r>),
    Variable("g", GetMember<&color4::g>, SetMember<&color4::g>),
    Variable("b", GetMember<&color4::b>, SetMember<&color4::b>),
    Variable("a", GetMember<&color4::a>, SetMember<&color4::a>),
    Function("new", Static<New<color4, float, float, float, float>>),
    OverStatic<color4, NewColorRGB>("new"),
    OverStatic<color4, NewColorDefault>("new"),
    Function("delete", Delete<color4, ReleaseDelete<color4>>),
    Function("set", Method<SetColor>),
    Function("getRi", Method<&color4::getRi>),
    Function("getGi", Method<&color4::getGi>),
    Function("getBi", Method<&color4::getBi>),
    Function("getAi", Method<&color4::getAi>),
    Function("toInt", Static<ColorToInt>),
    EndClass(),

    Class("CNode", "", Collect<ReleaseScriptNode>),
    Function("new", Static<NewScriptNode>),
    OverStatic<CNode, NewNodeWithPtr>("new"),
    Function("delete", DeleteNode),
    Function("GetNext", Method<&CNode::GetNext>),
    Function("GetPrev", Method<&CNode::GetPrev>),
    Function("GetPtr", Method<&CNode::GetPtr>),
    Function("SetPtr", Method<&CNode::SetPtr>),
    Function("InsertAfter", Method<InsertAfter>),
    Function("InsertBefore", Method<InsertBefore>),
    Function("Remove", Method<&CNode::Remove>),
    Function("IsLinked", Method<&CNode::IsLinked>),
    EndClass(),

    Class("CList", "", Collect<ReleaseList>),
    Function("new", Static<New<CList>>),
    Function("delete", Delete<CList, ReleaseList>),
    Function("IsEmpty", Method<&CList::IsEmpty>),
    Function("GetHead", Method<&CList::GetHead>),
    Function("GetTail", Method<&CList::GetTail>),
    Function("AddHead", Method<AddHead>),
    Function("AddTail", Method<AddTail>),
    Function("RemHead", Method<&CList::RemHead>),
    Function("RemTail", Method<&CList::RemTail>),
    Function("FindNodeByPtr", Method<&CList::FindNodeByPtr>),
    Function("GetCount", Method<&CList::GetCount>),
    EndClass(),

    Class("CStrNode", "CNode", Collect<ReleaseNode<CStrNode>>),
    Function("new", Static<New<CStrNode>>),
    OverStatic<CStrNode, NewStrNodeWithPtr>("new"),
    OverStatic<CStrNode, New<CStrNode, const char*>>("new"),
    OverStatic<CStrNode, New<CStrNode, const char*, void*>>("new"),
    Function("delete", Delete<CStrNode, ReleaseNode<CStrNode>>),
    Function("ClearName", Method<&CStrNode::ClearName>),
    Function("GetName", Method<&CStrNode::GetName>),
    Function("SetName", Method<&CStrNode::SetName>),
    Function("GetNext", Method<StrNodeNext>),
    Function("GetPrev", Method<StrNodePrev>),
    EndClass(),

    Class("CStrList", "CList", Collect<ReleaseStrList>),
    Function("new", Static<New<CStrList>>),
    Function("delete", Delete<CStrList, ReleaseStrList>),
    Function("GetHead", Method<StrListHead>),
    Function("GetTail", Method<StrListTail>),
    Function("RemHead", Method<StrListRemHead>),
    Function("RemTail", Method<StrListRemTail>),
    Function("Find", Method<&CStrList::Find>),
    EndClass(),

    Class("String", "", Collect<ReleaseDelete<String>>),
    Function("new", Static<New<String>>),
    OverStatic<String, New<String, const char*>>("new"),
    OverStatic<String, New<String, const String&>>("new"),
    Function("delete", Delete<String, ReleaseDelete<String>>),
    Function("Set", Method<static_cast<SetText>(&String::Set)>),
    OverMethod<static_cast<SetString>(&String::Set)>("Set"),
    Function("Get", Method<&String::Get>),
    Function("Reset", Method<&String::Reset>),
    Function("Length", Method<&String::GetLength>),
    Function("GetLength", Method<&String::GetLength>),
    Function("Compare", Method<static_cast<CompareString>(&String::Compare)>),
    OverMethod<static_cast<CompareText>(&String::Compare)>("Compare"),
    Function("CompareNoCase", Method<static_cast<CompareString>(&String::CompareNoCase)>),
    OverMethod<static_cast<CompareText>(&String::CompareNoCase)>("CompareNoCase"),
    Function("FuzzyCompare", Method<&String::FuzzyCompare>),
    Function("ToUpper", Method<ToUpper>),
    Function("ToLower", Method<ToLower>),
    Function("Mid", Method<Mid>),
    Function("Left", Method<&String::Left>),
    Function("Right", Method<&String::Right>),
    Function("Find", Method<FindChar>),
    FindSubstringRow,
    Function("ReverseFind", Method<ReverseFind>),
    EndClass(),

    Class("CObjectStates", "CNode", Collect<ReleaseNode<CObjectStates>>),
    Function("UseState", Method<UseState>),
    Function("WriteByte", Method<WriteByte>),
    Function("WriteChar", Method<WriteByte>),
    Function("WriteShort", Method<WriteShort>),
    Function("WriteLong", Method<WriteLong>),
    Function("WriteFloat", Method<WriteFloat>),
    Function("WriteString", Method<WriteText>),
    OverMethod<WriteStringObject>("WriteString"),
    Function("WriteBuffer", Method<&CObjectStates::WriteBuffer>),
    Function("new", Static<New<CObjectStates>>),
    Function("delete", Delete<CObjectStates, ReleaseNode<CObjectStates>>),
    EndClass(),
};

#undef MISC
#undef KIND
} // namespace

// The package stands outside the unnamed namespace, while the tables it points to stay private to
// it.
const Package g_MiscPackage = {"Misc", s_types, CountOf(s_types), s_rows, CountOf(s_rows), false};

int OpenMiscPackage(lua_State* L)
{
    // Object states have virtual functions and CNode has none: their list links lie after
    // the table pointer.
    RegisterBaseOffset("CObjectStates", "CNode", BaseOffsetOf<CObjectStates, CNode>());
    // The offset is registered before the package is opened, so it is known by the time a script
    // can pass a CObjectStates where a CNode is expected. Without it the inherited list methods
    // would take the table pointer for a link.
    return OpenPackage(L, g_MiscPackage);
}
