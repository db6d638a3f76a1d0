// The runtime side of the binding frame, over tolua++ 1.0.93's tables in the registry:
// each type's metatable under its name (and the name under the metatable), the table
// "tolua_super" of every metatable's base and const names, the weak box tables
// ("tolua_ubox", kept per class root in the metatable, else in the registry) that give
// one box per address, and "tolua_gc", the addresses the collector owns.
//
// Boxes outliving their objects: every box PushObject makes is recorded by address and
// state in one ordered set for the process (the copies handed to the collector are not:
// only the collector or a delete frees them, and both forget them here). Freeing storage
// (ForgetBoxes: the engine's destructors through the forgetter, a delete, a collection)
// takes the recorded addresses inside it out of the set and, in each of their states,
// nulls the box in every box table (the set of them is kept per state as packages
// register their classes) and drops the address from those tables and the collector's.
// The set holds the main thread of each state, which the state keeps in its registry;
// a closing state leaves the set. Forgetting allocates nothing in Lua and raises nothing,
// so it is safe in a destructor, in a collector and while a state closes.
#include "bindings/Binding.h"

#include "common/BoundObjects.h"
#include "common/Messages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

namespace binding
{

const char* const OPERATOR_ERROR = "Attempt to perform operation on an invalid operand";

// The next numeric tag of a registered type, kept in the registry per state.
static const char* const TAG_COUNTER = "tnh_type_tags";

static int AbsoluteIndex(lua_State* L, int idx)
{
    return idx < 0 && idx > LUA_REGISTRYINDEX ? lua_gettop(L) + idx + 1 : idx;
}

// Every lookup of the frame is raw: a metatable a script gave the registry or a runtime
// table cannot run code, or raise, inside a wrapper.
static void RawGetField(lua_State* L, int idx, const char* name)
{
    idx = AbsoluteIndex(L, idx);
    lua_pushstring(L, name);
    lua_rawget(L, idx);
}

static void RawSetField(lua_State* L, int idx, const char* name)
{
    idx = AbsoluteIndex(L, idx);
    lua_pushstring(L, name);
    lua_insert(L, -2);
    lua_rawset(L, idx);
}

// No package registers operator methods, so equality of two distinct objects of one
// class is an error as arithmetic and order are; identical objects never get here.
static int EqualEvent(lua_State* L)
{
    if (lua_getmetatable(L, 1))
    {
        for (int depth = 0; depth < 64; ++depth)
        {
            lua_pushliteral(L, ".eq");
            lua_rawget(L, -2);
            if (lua_isfunction(L, -1))
            {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
            lua_pop(L, 1);
            if (!lua_getmetatable(L, -1))
                break;
            lua_remove(L, -2);
        }
    }
    return luaL_error(L, "%s", OPERATOR_ERROR);
}

static void MarkMetatable(lua_State* L, const char* name)
{
    RawGetField(L, LUA_REGISTRYINDEX, name);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushliteral(L, "tag");
    lua_rawget(L, -2);
    bool tagged = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!tagged)
    {
        RawGetField(L, LUA_REGISTRYINDEX, TAG_COUNTER);
        lua_Number tag = lua_tonumber(L, -1) + 1;
        lua_pop(L, 1);
        lua_pushnumber(L, tag);
        RawSetField(L, LUA_REGISTRYINDEX, TAG_COUNTER);
        lua_pushliteral(L, "tag");
        lua_pushnumber(L, tag);
        lua_rawset(L, -3);
        lua_pushliteral(L, "__eq");
        lua_pushcfunction(L, EqualEvent);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

static constexpr int MAX_TYPES = 512;
static constexpr int FIRST_KEY = -1000000;

// The metatable each type got in the state that registered it last: a conversion in that
// state compares the object's metatable with it directly; a conversion in another state
// or a coroutine misses and asks the registry. An entry names a live state and the
// type's own metatable there (the registry keeps it alive, see the guard below), so it
// matches objects of that class only, whatever package registered the type.
struct MetatableCache
{
    lua_State* L;
    const void* metatable;
};
static MetatableCache s_metatables[MAX_TYPES];

static bool CachedMetatableIs(lua_State* L, int key, const void* metatable)
{
    int index = FIRST_KEY - key;
    return key && s_metatables[index].L == L && s_metatables[index].metatable == metatable;
}

// Entries are made for a state's main thread only (a coroutine's address may be reused
// while its state lives), and a closing state drops its own, so a later state at the same
// address can never match a metatable address that now belongs to another class.
static const char* const CACHE_GUARD = "tnh_metatable_cache_guard";

// The registry key of the state's main thread (light user data), beside the type keys.
static constexpr int MAIN_THREAD_KEY = FIRST_KEY + 1;
// The registry's table of the state's box tables (as keys).
static const char* const BOX_TABLES = "tnh_box_tables";

using BoxedAddress = std::pair<uintptr_t, lua_State*>;
// Never destroyed: objects with static storage may be freed after it would be.
static std::set<BoxedAddress>& s_boxed = *new std::set<BoxedAddress>;

static void ForgetStateBoxes(lua_State* owner);

static int ForgetCachedMetatables(lua_State* L)
{
    lua_State* owner = *static_cast<lua_State**>(lua_touserdata(L, 1));
    for (MetatableCache& entry : s_metatables)
        if (entry.L == owner)
            entry = MetatableCache{};
    ForgetStateBoxes(owner);
    return 0;
}

static bool IsMainThread(lua_State* L)
{
    bool main = lua_pushthread(L) == 1;
    lua_pop(L, 1);
    return main;
}

static void GuardCache(lua_State* L)
{
    RawGetField(L, LUA_REGISTRYINDEX, CACHE_GUARD);
    bool guarded = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (guarded || !IsMainThread(L))
        return;
    *static_cast<lua_State**>(lua_newuserdata(L, sizeof(lua_State*))) = L;
    lua_newtable(L);
    lua_pushcfunction(L, ForgetCachedMetatables);
    RawSetField(L, -2, "__gc");
    lua_setmetatable(L, -2);
    RawSetField(L, LUA_REGISTRYINDEX, CACHE_GUARD);
    lua_pushlightuserdata(L, L);
    lua_rawseti(L, LUA_REGISTRYINDEX, MAIN_THREAD_KEY);
}

// The fixed key of a type name: below any luaL_ref (those are positive), one per name.
static int TypeKey(const char* name, const char** stored)
{
    static const char* names[MAX_TYPES];
    static int count = 0;
    for (int i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0)
        {
            *stored = names[i];
            return FIRST_KEY - i;
        }
    *stored = name;
    if (count == MAX_TYPES)
        return 0;
    size_t length = std::strlen(name) + 1;
    char* copy = new char[length];
    std::memcpy(copy, name, length);
    names[count] = copy;
    *stored = copy;
    return FIRST_KEY - count++;
}

TypeRef MakeTypeRef(const char* name)
{
    TypeRef type{};
    type.key = TypeKey(name, &type.name);
    if (std::strncmp(name, "const ", 6) == 0)
    {
        const char* plain;
        type.plainKey = TypeKey(name + 6, &plain);
    }
    return type;
}

// The type's metatable under its fixed key as well as under its name.
static void KeyMetatable(lua_State* L, const char* name)
{
    TypeRef type = MakeTypeRef(name);
    if (!type.key)
        return;
    RawGetField(L, LUA_REGISTRYINDEX, name);
    RawGetField(L, LUA_REGISTRYINDEX, CACHE_GUARD);
    if (!lua_isnil(L, -1) && IsMainThread(L))
        s_metatables[FIRST_KEY - type.key] = {L, lua_topointer(L, -2)};
    lua_pop(L, 1);
    lua_rawseti(L, LUA_REGISTRYINDEX, type.key);
}

void RegisterType(lua_State* L, const char* name)
{
    tolua_usertype(L, name);
    char constName[128];
    std::snprintf(constName, sizeof(constName), "const %s", name);
    MarkMetatable(L, name);
    MarkMetatable(L, constName);
    KeyMetatable(L, name);
    KeyMetatable(L, constName);
}

// Whether the metatable at mt is the type's or one of its bases or const forms is.
// True when the class of the metatable at mt derives from the named class (the library's
// table of bases per metatable).
static bool HasBase(lua_State* L, int mt, const char* name)
{
    RawGetField(L, LUA_REGISTRYINDEX, "tolua_super");
    bool yes = false;
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, mt);
        lua_rawget(L, -2);
        if (lua_istable(L, -1))
        {
            RawGetField(L, -1, name);
            yes = lua_toboolean(L, -1);
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return yes;
}

static bool MetatableIs(lua_State* L, int mt, const TypeRef& type)
{
    if (type.key)
        lua_rawgeti(L, LUA_REGISTRYINDEX, type.key);
    else
        RawGetField(L, LUA_REGISTRYINDEX, type.name);
    bool same = lua_rawequal(L, -1, mt);
    lua_pop(L, 1);
    if (!same && type.plainKey)
    {
        lua_rawgeti(L, LUA_REGISTRYINDEX, type.plainKey);
        same = lua_rawequal(L, -1, mt);
        lua_pop(L, 1);
    }
    return same || HasBase(L, mt, type.name);
}

// True when the metatable at mt is the named class's or one of a class derived from it.
static bool IsOrDerives(lua_State* L, int mt, const char* name)
{
    RawGetField(L, LUA_REGISTRYINDEX, name);
    const bool same = lua_istable(L, -1) && lua_rawequal(L, -1, mt);
    lua_pop(L, 1);
    return same || HasBase(L, mt, name);
}

namespace
{
struct BaseOffset
{
    const char* derived;
    const char* base;
    long offset;
};
std::vector<BaseOffset> s_baseOffsets;

const char* WithoutConst(const char* name)
{
    return std::strncmp(name, "const ", 6) == 0 ? name + 6 : name;
}

// True when some registered class keeps `base` at an offset.
bool IsOffsetBase(const char* base)
{
    base = WithoutConst(base);
    for (const BaseOffset& entry : s_baseOffsets)
        if (std::strcmp(entry.base, base) == 0)
            return true;
    return false;
}
} // namespace

void RegisterBaseOffset(const char* derived, const char* base, long offset)
{
    for (const BaseOffset& entry : s_baseOffsets)
        if (std::strcmp(entry.derived, derived) == 0 && std::strcmp(entry.base, base) == 0)
            return;
    s_baseOffsets.push_back({derived, base, offset});
}

// The object's address as seen through `base` by a box whose metatable is at mt: moved
// when the box's class is (or derives from) a class registered with an offset to it.
static void* ThroughBase(lua_State* L, int mt, const char* base, void* object)
{
    if (!object)
        return object;
    base = WithoutConst(base);
    for (const BaseOffset& entry : s_baseOffsets)
        if (std::strcmp(entry.base, base) == 0 && IsOrDerives(L, mt, entry.derived))
            return static_cast<char*>(object) + entry.offset;
    return object;
}

// The box at idx when it is one of the type's: full user data of a pointer's size whose
// metatable is the type's. Light user data has no size, and tables and strings give no
// user data, so the first two tests also tell full user data from everything else.
static void** BoxOf(lua_State* L, int idx, const TypeRef& type)
{
    void** box = static_cast<void**>(lua_touserdata(L, idx));
    if (!box || lua_objlen(L, idx) != sizeof(void*) || !lua_getmetatable(L, idx))
        return nullptr;
    const void* metatable = lua_topointer(L, -1);
    bool matches = CachedMetatableIs(L, type.key, metatable) ||
                   CachedMetatableIs(L, type.plainKey, metatable) ||
                   MetatableIs(L, lua_gettop(L), type);
    lua_pop(L, 1);
    return matches ? box : nullptr;
}

void* ToObject(lua_State* L, int idx, const TypeRef& type)
{
    idx = AbsoluteIndex(L, idx);
    void** box = BoxOf(L, idx, type);
    if (!box)
        return nullptr;
    if (!IsOffsetBase(type.name) || !lua_getmetatable(L, idx))
        return *box;
    void* object = ThroughBase(L, lua_gettop(L), type.name, *box);
    lua_pop(L, 1);
    return object;
}

void* ToObject(lua_State* L, int idx, const char* type)
{
    return ToObject(L, idx, MakeTypeRef(type));
}

bool IsObjectOrNil(lua_State* L, int idx, const TypeRef& type)
{
    idx = AbsoluteIndex(L, idx);
    return lua_isnil(L, idx) || BoxOf(L, idx, type) != nullptr;
}

bool TakeObjectOrNil(lua_State* L, int idx, const TypeRef& type, void** object)
{
    idx = AbsoluteIndex(L, idx);
    *object = nullptr;
    if (lua_isnil(L, idx))
        return true;
    void** box = BoxOf(L, idx, type);
    if (!box)
        return false;
    if (!IsOffsetBase(type.name) || !lua_getmetatable(L, idx))
        *object = *box;
    else
    {
        *object = ThroughBase(L, lua_gettop(L), type.name, *box);
        lua_pop(L, 1);
    }
    return true;
}

const char* NumberTextPending()
{
    static const char mark = 0;
    return &mark;
}

bool IsClassTable(lua_State* L, int idx, const char* type)
{
    idx = AbsoluteIndex(L, idx);
    if (!lua_istable(L, idx))
        return false;
    RawGetField(L, LUA_REGISTRYINDEX, type);
    bool same = lua_rawequal(L, -1, idx);
    lua_pop(L, 1);
    return same;
}

// ---- Boxes of freed objects ----------------------------------------------------------

// The box table at idx drops the address, and its box there reads as null.
static void ForgetIn(lua_State* L, int idx, void* address)
{
    lua_pushlightuserdata(L, address);
    lua_rawget(L, idx);
    const bool present = !lua_isnil(L, -1);
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(void*))
    {
        void** box = static_cast<void**>(lua_touserdata(L, -1));
        if (*box == address)
            *box = nullptr;
    }
    lua_pop(L, 1);
    // Only a present key is cleared: storing nil under a new key could allocate.
    if (present)
    {
        lua_pushlightuserdata(L, address);
        lua_pushnil(L);
        lua_rawset(L, idx);
    }
}

// Every box of the address in the state reads as null; the address leaves the state's
// box tables and the collector's table.
static void ForgetInState(lua_State* L, void* address)
{
    if (!lua_checkstack(L, 8))
        return;
    RawGetField(L, LUA_REGISTRYINDEX, BOX_TABLES);
    if (lua_istable(L, -1))
    {
        const int tables = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, tables))
        {
            lua_pop(L, 1);
            if (lua_istable(L, -1))
                ForgetIn(L, lua_gettop(L), address);
        }
    }
    lua_pop(L, 1);
    RawGetField(L, LUA_REGISTRYINDEX, "tolua_gc");
    if (lua_istable(L, -1))
        ForgetIn(L, lua_gettop(L), address);
    lua_pop(L, 1);
}

void ForgetBoxes(const void* object, size_t size)
{
    if (s_boxed.empty() || !object)
        return;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(object);
    const uintptr_t end = begin + (size ? size : 1);
    auto it = s_boxed.lower_bound(BoxedAddress(begin, nullptr));
    while (it != s_boxed.end() && it->first < end)
    {
        const BoxedAddress entry = *it;
        it = s_boxed.erase(it);
        ForgetInState(entry.second, reinterpret_cast<void*>(entry.first));
    }
}

static void ForgetStateBoxes(lua_State* owner)
{
    for (auto it = s_boxed.begin(); it != s_boxed.end();)
        it = it->second == owner ? s_boxed.erase(it) : std::next(it);
}

// Records the box just made or found for the object in this state; a state without a
// main thread on record (its runtime opened in a coroutine) or a full memory leaves it
// unrecorded.
static void RecordBox(lua_State* L, void* object)
{
    lua_rawgeti(L, LUA_REGISTRYINDEX, MAIN_THREAD_KEY);
    lua_State* main = static_cast<lua_State*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    if (!main)
        return;
    try
    {
        s_boxed.insert(BoxedAddress(reinterpret_cast<uintptr_t>(object), main));
    }
    catch (const std::bad_alloc&)
    {
    }
}

// The box tables of the package's types and classes, and the registry's, join the
// state's set of them (inside the protected open: this allocates).
static void NoteBoxTables(lua_State* L, const Package& package)
{
    RawGetField(L, LUA_REGISTRYINDEX, BOX_TABLES);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        RawSetField(L, LUA_REGISTRYINDEX, BOX_TABLES);
    }
    const int tables = lua_gettop(L);
    auto note = [&]()
    {
        if (lua_istable(L, -1))
        {
            lua_pushboolean(L, 1);
            lua_rawset(L, tables);
        }
        else
            lua_pop(L, 1);
    };
    RawGetField(L, LUA_REGISTRYINDEX, "tolua_ubox");
    note();
    auto noteType = [&](const char* name)
    {
        RawGetField(L, LUA_REGISTRYINDEX, name);
        if (lua_istable(L, -1))
        {
            lua_pushliteral(L, "tolua_ubox");
            lua_rawget(L, -2);
            lua_remove(L, -2);
            note();
        }
        else
            lua_pop(L, 1);
    };
    for (int i = 0; i < package.typeCount; ++i)
        noteType(package.types[i]);
    for (int i = 0; i < package.rowCount; ++i)
        if (package.rows[i].kind == REG_CLASS)
            noteType(package.rows[i].name);
    lua_settop(L, tables - 1);
}

static void PushBox(lua_State* L, void* object, const char* type, bool record)
{
    if (!object)
    {
        lua_pushnil(L);
        return;
    }
    // The library indexes the type's metatable unchecked; a type this state has not
    // registered gives nil instead.
    RawGetField(L, LUA_REGISTRYINDEX, type);
    bool known = lua_istable(L, -1);
    lua_pop(L, 1);
    if (!known)
    {
        lua_pushnil(L);
        return;
    }
    tolua_pushusertype(L, object, type);
    if (record)
        RecordBox(L, object);
}

void PushObject(lua_State* L, void* object, const char* type)
{
    PushBox(L, object, type, true);
}

void PushOwnedObject(lua_State* L, void* object, const char* type)
{
    PushBox(L, object, type, false);
    if (object && lua_isuserdata(L, -1))
        tolua_register_gc(L, lua_gettop(L));
}

int DeleteObject(lua_State* L, const char* type, void (*release)(void*), size_t size)
{
    void* object = ToObject(L, 1, type);
    if (!object)
        return 0;
    // The box holds the object's own address; a base's wrappers may see it moved.
    void** box = static_cast<void**>(lua_touserdata(L, 1));
    void* stored = *box;
    // This state's boxes first, recorded or not (a collector's copy is not), then every
    // recorded box of the storage in any state.
    *box = nullptr;
    ForgetInState(L, stored);
    if (object != stored)
        ForgetInState(L, object);
    char* low = static_cast<char*>(stored < object ? stored : object);
    char* high = static_cast<char*>(stored < object ? object : stored);
    ForgetBoxes(low, size_t(high - low) + size);
    release(object);
    return 0;
}

// tolua.cast(object, name): the object's address boxed as the named type, only when that
// is the object's own class or one of its bases (or their const forms); nil for anything
// else, so no cast reads past an object or boxes foreign user data. The library's own
// cast trusts both arguments.
static int CheckedCast(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA || lua_type(L, 2) != LUA_TSTRING ||
        lua_objlen(L, 1) != sizeof(void*))
        return 0;
    void* object = *static_cast<void**>(lua_touserdata(L, 1));
    const char* name = lua_tostring(L, 2);
    if (!object || !lua_getmetatable(L, 1)) // 3: the object's metatable
        return 0;
    // Only the library's metatables are keyed back to their names.
    lua_pushvalue(L, 3);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool ours = lua_isstring(L, -1);
    lua_pop(L, 1);
    if (!ours)
        return 0;
    RawGetField(L, LUA_REGISTRYINDEX, name); // 4: the target's metatable
    const bool allowed = lua_istable(L, 4) && IsOrDerives(L, 3, name);
    if (allowed)
        object = ThroughBase(L, 3, name, object);
    lua_settop(L, 2);
    if (!allowed)
        return 0;
    PushObject(L, object, name);
    return 1;
}

void OpenRuntime(lua_State* L)
{
    // tolua_open checks its own mark and does nothing the second time.
    tolua_open(L);
    GuardCache(L);
    SetBoundObjectForgetter(ForgetBoxes);
    lua_pushliteral(L, "tolua");
    lua_rawget(L, LUA_GLOBALSINDEX);
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, "cast");
        lua_pushcfunction(L, CheckedCast);
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

// A later registration of an overloaded name: upvalue 1 is the registration the name had
// before (nil when none), upvalue 2 the row. A call that does not match the row's
// signature goes on to the previous registration with all its values.
//
// Upvalue 3 holds the whole chain as the registration saw it, so that a call is matched
// against every form without a Lua call per form: the rows from this one back, then the
// first registration when it is a C function of its own (no upvalues), called directly;
// otherwise upvalue 4, the value before the oldest row, is called as before.
struct OverloadLinks
{
    int count;
    lua_CFunction first;
    const Registration* rows[1]; // `count` of them, the latest first
};

static size_t LinksSize(int count)
{
    return offsetof(OverloadLinks, rows) + sizeof(const Registration*) * size_t(count);
}

static int OverloadChain(lua_State* L)
{
    const auto* links = static_cast<const OverloadLinks*>(lua_touserdata(L, lua_upvalueindex(3)));
    for (int i = 0; i < links->count; ++i)
    {
        const Registration* row = links->rows[i];
        if (row->tryCall)
        {
            const int results = row->tryCall(L);
            if (results >= 0)
                return results;
        }
        else if (row->check(L))
            return row->function(L);
    }
    if (links->first)
        return links->first(L);
    if (!lua_isfunction(L, lua_upvalueindex(4)))
        return 0;
    int count = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(4));
    lua_insert(L, 1);
    lua_call(L, count, LUA_MULTRET);
    return lua_gettop(L);
}

// The module table is on top of the stack.
static void RegisterOverload(lua_State* L, const Registration& row)
{
    lua_pushstring(L, row.name);
    lua_pushstring(L, row.name);
    lua_rawget(L, -3);
    const int previous = lua_gettop(L);
    const OverloadLinks* before = nullptr;
    lua_CFunction first = nullptr;
    if (lua_tocfunction(L, previous) == OverloadChain)
    {
        lua_getupvalue(L, previous, 3);
        before = static_cast<const OverloadLinks*>(lua_touserdata(L, -1));
        lua_getupvalue(L, previous, 4); // the oldest value, kept below
        lua_remove(L, -2);
    }
    else
    {
        if (lua_iscfunction(L, previous) && !lua_getupvalue(L, previous, 1))
            first = lua_tocfunction(L, previous);
        else if (lua_iscfunction(L, previous))
            lua_pop(L, 1);
        lua_pushvalue(L, previous);
    }
    const int count = before ? before->count + 1 : 1;
    auto* links = static_cast<OverloadLinks*>(lua_newuserdata(L, LinksSize(count)));
    links->count = count;
    links->first = before ? before->first : first;
    links->rows[0] = &row;
    for (int i = 1; i < count; ++i)
        links->rows[i] = before->rows[i - 1];
    lua_insert(L, -2);
    // previous, the links, the oldest value
    lua_pushvalue(L, previous);
    lua_insert(L, -3);
    lua_pushlightuserdata(L, const_cast<Registration*>(&row));
    lua_insert(L, -3);
    lua_remove(L, previous);
    lua_pushcclosure(L, OverloadChain, 4);
    lua_rawset(L, -3);
}

bool CheckPackage(const Package& package, char* problem, int size)
{
    const char* open = nullptr;
    for (int i = 0; i < package.rowCount; ++i)
    {
        const Registration& row = package.rows[i];
        if (row.kind == REG_CLASS && open)
        {
            std::snprintf(problem, size, "class %s opens inside class %s", row.name, open);
            return false;
        }
        if (row.kind == REG_END_CLASS && !open)
        {
            std::snprintf(problem, size, "row %d ends a class outside any", i);
            return false;
        }
        if (row.kind == REG_OVERLOAD && !row.check)
        {
            std::snprintf(problem, size, "overload %s has no signature check", row.name);
            return false;
        }
        open = row.kind == REG_CLASS ? row.name : (row.kind == REG_END_CLASS ? nullptr : open);
    }
    if (open)
    {
        std::snprintf(problem, size, "class %s is not closed", open);
        return false;
    }
    return true;
}

static int OpenProtected(lua_State* L)
{
    const Package& package = *static_cast<const Package*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    OpenRuntime(L);
    for (int i = 0; i < package.typeCount; ++i)
        RegisterType(L, package.types[i]);
    tolua_module(L, nullptr, package.hasVariables ? 1 : 0);
    tolua_beginmodule(L, nullptr);
    for (int i = 0; i < package.rowCount; ++i)
    {
        const Registration& row = package.rows[i];
        switch (row.kind)
        {
        case REG_FUNCTION:
            tolua_function(L, row.name, row.function);
            break;
        case REG_CONSTANT:
            tolua_constant(L, row.name, row.value);
            break;
        case REG_VARIABLE:
            tolua_variable(L, row.name, row.function, row.setter);
            break;
        case REG_CLASS:
            RegisterType(L, row.name);
            tolua_cclass(L, row.name, row.name, row.base ? row.base : "", row.collector);
            tolua_beginmodule(L, row.name);
            break;
        case REG_END_CLASS:
            tolua_endmodule(L);
            break;
        case REG_OVERLOAD:
            RegisterOverload(L, row);
            break;
        }
    }
    tolua_endmodule(L);
    NoteBoxTables(L, package);
    return 0;
}

int OpenPackage(lua_State* L, const Package& package)
{
    // Registration allocates and may meet a script's metatables, so it runs protected: a
    // failure is reported and leaves the state usable, never a panic.
    char problem[160];
    if (!CheckPackage(package, problem, sizeof(problem)))
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "The %s package did not open: %s\n",
                             package.name, problem);
        return 1;
    }
    int top = lua_gettop(L);
    if (lua_cpcall(L, OpenProtected, const_cast<Package*>(&package)) != 0)
    {
        OutputPrintfCategory(OUT_BOTH, MSG_SCRIPT, "The %s package did not open: %s\n",
                             package.name,
                             lua_isstring(L, -1) ? lua_tostring(L, -1) : "no error text");
    }
    lua_settop(L, top);
    return 1;
}

} // namespace binding
