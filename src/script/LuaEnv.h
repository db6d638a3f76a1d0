// CLuaEnv: the value inspector over a running Lua state. It keeps values reachable
// from C through small integer references stored in a table of the Lua registry,
// builds trees of value nodes (key text, type, reference, depth, parent) for a table
// and its sub-tables, and gives the description texts of values.
//
// The same source serves two owners with two registry tables: the script host binds
// one inspector to its VM under "VethricReferences", the script debug client binds
// its own to the host's state under "lumoReferences". It therefore depends on Lua and
// the standard library only.
//
// Ownership: the inspector owns every node it creates (roots, the "TableMembers" root
// and their subtrees); deleting a node deletes its children. References it takes while
// building trees are kept in its list and released together.
// Thread: whoever owns the state at the moment (the debug client's worker uses it only
// while the script thread is held at a break).
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <string>
#include <vector>

// One described value: a key/value pair of a table, or a root.
class CLuaValueNode
{
public:
    CLuaValueNode(const char* name, const char* typeName, int type, const char* valueText,
                  int reference, int depth, CLuaValueNode* parent);
    ~CLuaValueNode();
    CLuaValueNode(const CLuaValueNode&) = delete;
    CLuaValueNode& operator=(const CLuaValueNode&) = delete;

    void DeleteChildren();

    std::string name;      // the key's description text
    std::string typeName;  // "Number", "Table", ...
    int type;              // Lua type code (LUA_TNIL ... LUA_TTHREAD)
    std::string valueText; // the value's description text
    int reference;         // registry reference of a table value, else kNoReference
    int depth;             // depth of the table the pair was found in (0 for a root's members)
    CLuaValueNode* parent; // null for a root
    std::vector<CLuaValueNode*> children;
};

class CLuaEnv
{
public:
    static constexpr int kNilReference = -1; // "no value": GetRef pushes nil
    static constexpr int kNoReference = -2;  // in a node: the value is not a table
    // Trees stop growing here: a table that refers to itself under k names would
    // otherwise expand into about k! nodes (ten names: millions), and a long chain of
    // distinct names would recurse without bound.
    static constexpr int kMaxTreeNodes = 100000;
    static constexpr int kMaxTreeDepth = 200;

    explicit CLuaEnv(const char* registryName);
    virtual ~CLuaEnv();
    CLuaEnv(const CLuaEnv&) = delete;
    CLuaEnv& operator=(const CLuaEnv&) = delete;

    // Keeps the state, stores a new empty references table in the registry (replacing
    // one that was there) and creates the "TableMembers" root; true when that root exists.
    bool Bind(lua_State* L);
    // Deletes every tree, releases the kept references and removes the registry table.
    void Release();

    lua_State* GetState() const { return L; }
    const char* GetRegistryName() const { return registryName.c_str(); }
    CLuaValueNode* GetTableMembers() const { return tableMembers; }
    const std::vector<CLuaValueNode*>& GetRoots() const { return roots; }

    // References the value on top of the stack and pops it: kNilReference for nil.
    int AddRef(lua_State* L);
    // Pushes the referenced value (exactly one value); false for an id outside 1..n.
    bool GetRef(lua_State* L, int reference);
    // Sets the entry to nil; true for kNilReference and for 1..n.
    bool ReleaseRef(lua_State* L, int reference);

    // The kept references: those taken while building trees (and those the owner asks
    // to keep), released together.
    void KeepRef(int reference);
    void ReleaseKeptRefs();
    const std::vector<int>& GetKeptRefs() const { return references; }

    // Appends a node to parent's children for each non-function member of the
    // referenced table, in lua_next order; table values are referenced and kept.
    void BuildMembers(int reference, int depth, CLuaValueNode* parent);
    void BuildMembers(lua_State* L, int reference, int depth, CLuaValueNode* parent);
    // BuildMembers, then the same for every table child whose name differs from the
    // names of all its ancestors.
    void BuildTree(int reference, int depth, CLuaValueNode* node);
    // Replaces the roots by one root "Globals" holding the tree of the global table.
    void BuildGlobals();
    // Nodes in all root trees, each counted once.
    int CountNodes();

    // Descriptions of the value at a stack index of the bound state, or of a plain value.
    std::string DescribeString(int index);
    std::string DescribeTable(int index);
    std::string DescribeUserData(int index, bool fullUserData);
    static std::string DescribeNumber(lua_Number number);
    static std::string DescribeBoolean(bool value);
    static int GetUserDataTag(lua_State* L, int index);

    // Type text and value text of the value at a stack index, by the inspector's rules.
    static const char* TypeText(lua_State* L, int index);
    static std::string ValueText(lua_State* L, int index);

private:
    void BuildTreeBounded(lua_State* state, int reference, int depth, CLuaValueNode* node,
                          int* budget);
    void BuildMembersBounded(lua_State* state, int reference, int depth, CLuaValueNode* parent,
                             int* budget);
    void DeleteRoots();
    // Pushes the references table (nil when the registry holds none).
    void PushReferences(lua_State* state);

    lua_State* L = nullptr;
    std::string registryName;
    int nodeCount = 0;
    std::vector<CLuaValueNode*> roots;
    CLuaValueNode* tableMembers = nullptr;
    std::vector<int> references;
};
