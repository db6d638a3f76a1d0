#include "script/LuaEnv.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <new>

namespace
{
const char* const kCountField = "n";

std::string Format(const char* format, const void* pointer)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, pointer);
    return text;
}

// The table's length as the 5.0 runtime gave it: an "n" field that is a number wins,
// else the array border.
unsigned TableLength(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    lua_pushstring(L, kCountField);
    lua_rawget(L, index);
    if (lua_type(L, -1) == LUA_TNUMBER)
    {
        lua_Number n = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return n > 0 ? static_cast<unsigned>(n) : 0u;
    }
    lua_pop(L, 1);
    return static_cast<unsigned>(lua_objlen(L, index));
}
} // namespace

CLuaValueNode::CLuaValueNode(const char* name, const char* typeName, int type,
                             const char* valueText, int reference, int depth, CLuaValueNode* parent)
    : name(name ? name : ""), typeName(typeName ? typeName : ""), type(type),
      valueText(valueText ? valueText : ""), reference(reference), depth(depth), parent(parent)
{
}

CLuaValueNode::~CLuaValueNode()
{
    DeleteChildren();
}

void CLuaValueNode::DeleteChildren()
{
    for (CLuaValueNode* child : children)
        delete child;
    children.clear();
}

CLuaEnv::CLuaEnv(const char* registryName) : registryName(registryName ? registryName : "") {}

CLuaEnv::~CLuaEnv()
{
    // The state may already be gone here: free the nodes only.
    delete tableMembers;
    tableMembers = nullptr;
    DeleteRoots();
}

bool CLuaEnv::Bind(lua_State* state)
{
    L = state;
    if (L)
    {
        lua_pushstring(L, registryName.c_str());
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    delete tableMembers;
    tableMembers = new (std::nothrow)
        CLuaValueNode("TableMembers", "Table", LUA_TTABLE, "", kNoReference, 0, nullptr);
    return tableMembers != nullptr;
}

void CLuaEnv::Release()
{
    delete tableMembers;
    tableMembers = nullptr;
    ReleaseKeptRefs();
    DeleteRoots();
    if (L)
    {
        lua_pushstring(L, registryName.c_str());
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

void CLuaEnv::PushReferences(lua_State* state)
{
    lua_pushstring(state, registryName.c_str());
    lua_rawget(state, LUA_REGISTRYINDEX);
}

int CLuaEnv::AddRef(lua_State* state)
{
    if (lua_isnil(state, -1))
    {
        lua_pop(state, 1);
        return kNilReference;
    }
    PushReferences(state);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 2);
        return kNilReference;
    }
    lua_pushstring(state, kCountField);
    lua_rawget(state, -2);
    int n = lua_isnumber(state, -1) ? static_cast<int>(lua_tonumber(state, -1)) : 0;
    lua_pop(state, 1);
    int id = n + 1;
    lua_pushvalue(state, -2); // the value
    lua_rawseti(state, -2, id);
    lua_pushstring(state, kCountField);
    lua_pushnumber(state, id);
    lua_rawset(state, -3);
    lua_pop(state, 2); // the table and the value
    return id;
}

bool CLuaEnv::GetRef(lua_State* state, int reference)
{
    if (reference == kNilReference)
    {
        lua_pushnil(state);
        return true;
    }
    PushReferences(state);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return false;
    }
    lua_pushstring(state, kCountField);
    lua_rawget(state, -2);
    int n = lua_isnumber(state, -1) ? static_cast<int>(lua_tonumber(state, -1)) : 0;
    lua_pop(state, 1);
    if (reference < 1 || reference > n)
    {
        lua_pop(state, 1);
        lua_pushnil(state);
        return false;
    }
    lua_rawgeti(state, -1, reference);
    lua_remove(state, -2);
    return true;
}

bool CLuaEnv::ReleaseRef(lua_State* state, int reference)
{
    if (reference == kNilReference)
        return true;
    PushReferences(state);
    if (!lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return false;
    }
    lua_pushstring(state, kCountField);
    lua_rawget(state, -2);
    int n = lua_isnumber(state, -1) ? static_cast<int>(lua_tonumber(state, -1)) : 0;
    lua_pop(state, 1);
    bool inRange = reference >= 1 && reference <= n;
    if (inRange)
    {
        lua_pushnil(state);
        lua_rawseti(state, -2, reference);
    }
    lua_pop(state, 1);
    return inRange;
}

void CLuaEnv::KeepRef(int reference)
{
    if (reference >= 1)
        references.push_back(reference);
}

void CLuaEnv::ReleaseKeptRefs()
{
    if (L)
    {
        for (int reference : references)
            ReleaseRef(L, reference);
    }
    references.clear();
}

void CLuaEnv::DeleteRoots()
{
    for (CLuaValueNode* root : roots)
        delete root;
    roots.clear();
}

void CLuaEnv::BuildMembers(int reference, int depth, CLuaValueNode* parent)
{
    BuildMembers(L, reference, depth, parent);
}

void CLuaEnv::BuildMembers(lua_State* state, int reference, int depth, CLuaValueNode* parent)
{
    BuildMembersBounded(state, reference, depth, parent, nullptr);
}

void CLuaEnv::BuildMembersBounded(lua_State* state, int reference, int depth, CLuaValueNode* parent,
                                  int* budget)
{
    if (!state || !parent)
        return;
    lua_checkstack(state, 8);
    if (!GetRef(state, reference) || !lua_istable(state, -1))
    {
        lua_pop(state, 1);
        return;
    }
    int table = lua_gettop(state);
    lua_pushnil(state);
    while (lua_next(state, table) != 0)
    {
        // Describe without converting the key in place: lua_next needs it unchanged.
        std::string keyText = ValueText(state, -2);
        int type = lua_type(state, -1);
        const char* typeText = TypeText(state, -1);
        std::string valueText = ValueText(state, -1);
        int ref = kNoReference;
        if (type == LUA_TTABLE)
        {
            ref = AddRef(state);
            KeepRef(ref);
        }
        else
        {
            lua_pop(state, 1);
        }
        if (type == LUA_TFUNCTION)
            continue;
        if (budget)
        {
            if (*budget <= 0)
                continue;
            --*budget;
        }
        CLuaValueNode* node = new (std::nothrow)
            CLuaValueNode(keyText.c_str(), typeText, type, valueText.c_str(), ref, depth, parent);
        if (node)
            parent->children.push_back(node);
    }
    lua_settop(state, table - 1);
}

void CLuaEnv::BuildTree(int reference, int depth, CLuaValueNode* node)
{
    int budget = kMaxTreeNodes;
    BuildTreeBounded(L, reference, depth, node, &budget);
}

void CLuaEnv::BuildTreeBounded(lua_State* state, int reference, int depth, CLuaValueNode* node,
                               int* budget)
{
    BuildMembersBounded(state, reference, depth, node, budget);
    if (depth >= kMaxTreeDepth)
        return;
    for (CLuaValueNode* child : node->children)
    {
        if (child->reference == kNoReference || *budget <= 0)
            continue;
        bool onPath = false;
        for (CLuaValueNode* up = node; up && !onPath; up = up->parent)
            onPath = up->name == child->name;
        if (!onPath)
            BuildTreeBounded(state, child->reference, child->depth + 1, child, budget);
    }
}

void CLuaEnv::BuildGlobals()
{
    if (!L)
        return;
    ReleaseKeptRefs();
    DeleteRoots();
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    int reference = AddRef(L);
    KeepRef(reference);
    CLuaValueNode* root =
        new (std::nothrow) CLuaValueNode("Globals", "Table", LUA_TTABLE, "", reference, 0, nullptr);
    if (!root)
        return;
    roots.push_back(root);
    // The root is one node of the bounded total.
    int budget = kMaxTreeNodes - 1;
    BuildTreeBounded(L, reference, 0, root, &budget);
}

int CLuaEnv::CountNodes()
{
    nodeCount = 0;
    std::vector<const CLuaValueNode*> pending(roots.begin(), roots.end());
    while (!pending.empty())
    {
        const CLuaValueNode* node = pending.back();
        pending.pop_back();
        ++nodeCount;
        pending.insert(pending.end(), node->children.begin(), node->children.end());
    }
    return nodeCount;
}

std::string CLuaEnv::DescribeString(int index)
{
    size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return text ? std::string(text, length) : std::string();
}

std::string CLuaEnv::DescribeTable(int index)
{
    return ValueText(L, index);
}

std::string CLuaEnv::DescribeUserData(int index, bool fullUserData)
{
    if (!fullUserData)
        return Format("%p", lua_topointer(L, index));
    char text[64];
    std::snprintf(text, sizeof(text), "%p (%u)", lua_topointer(L, index),
                  static_cast<unsigned>(GetUserDataTag(L, index)));
    return text;
}

std::string CLuaEnv::DescribeNumber(lua_Number number)
{
    char text[64];
    // Whole numbers in the 32-bit range print as integers, everything else with "%g".
    if (number == std::floor(number) && number >= INT32_MIN && number <= INT32_MAX)
    {
        if (number < 0)
            std::snprintf(text, sizeof(text), "%ld", static_cast<long>(number));
        else
            std::snprintf(text, sizeof(text), "%lu", static_cast<unsigned long>(number));
    }
    else
    {
        std::snprintf(text, sizeof(text), "%g", number);
    }
    return text;
}

std::string CLuaEnv::DescribeBoolean(bool value)
{
    return value ? "True" : "False";
}

int CLuaEnv::GetUserDataTag(lua_State* L, int index)
{
    if (!lua_getmetatable(L, index))
        return 0;
    lua_pushstring(L, "tag");
    lua_rawget(L, -2);
    int tag = lua_type(L, -1) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
    lua_pop(L, 2);
    return tag;
}

const char* CLuaEnv::TypeText(lua_State* L, int index)
{
    switch (lua_type(L, index))
    {
    case LUA_TNIL:
        return "Nil";
    case LUA_TBOOLEAN:
        return "Boolean";
    case LUA_TLIGHTUSERDATA:
        return "Light User Data";
    case LUA_TNUMBER:
        return "Number";
    case LUA_TSTRING:
        return "String";
    case LUA_TTABLE:
        return "Table";
    case LUA_TFUNCTION:
        return lua_iscfunction(L, index) ? "C Function" : "Lua Function";
    case LUA_TUSERDATA:
        return "User Data";
    case LUA_TTHREAD:
        return "Thread";
    default:
        return "Nil";
    }
}

std::string CLuaEnv::ValueText(lua_State* L, int index)
{
    char text[96];
    switch (lua_type(L, index))
    {
    case LUA_TBOOLEAN:
        return DescribeBoolean(lua_toboolean(L, index) != 0);
    case LUA_TLIGHTUSERDATA:
    case LUA_TTHREAD:
        return Format("%p", lua_topointer(L, index));
    case LUA_TNUMBER:
        return DescribeNumber(lua_tonumber(L, index));
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* s = lua_tolstring(L, index, &length);
        return std::string(s, length);
    }
    case LUA_TTABLE:
    {
        unsigned length = TableLength(L, index);
        if (length != 0)
        {
            std::snprintf(text, sizeof(text), "%p approx %u items)", lua_topointer(L, index),
                          length);
            return text;
        }
        return Format("%p", lua_topointer(L, index));
    }
    case LUA_TFUNCTION:
        if (lua_iscfunction(L, index))
            return Format("%p", reinterpret_cast<const void*>(lua_tocfunction(L, index)));
        return Format("%p", lua_topointer(L, index));
    case LUA_TUSERDATA:
        std::snprintf(text, sizeof(text), "%p (%u)", lua_topointer(L, index),
                      static_cast<unsigned>(GetUserDataTag(L, index)));
        return text;
    default:
        return "nil";
    }
}
