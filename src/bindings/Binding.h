// The binding frame: how the script packages publish engine functions, classes, member
// variables and constants to a Lua 5.1 state, on tolua++'s runtime (its class tables,
// object boxes, garbage-collection table and its script table `tolua`).
//
// A package is one declarative table of registrations (Registration rows, in the order
// scripts see them) and the list of types it names; OpenPackage walks the table. Every
// row's function is a wrapper made here from the engine operation's own signature:
//   Wrap<f>      a free function; arguments from position 1
//   Method<m>    a member function (or a free function whose first parameter is the
//                object); position 1 is the object, arguments follow
//   Static<f>    a function called on the class table or an object it ignores (new,
//                Slerp); arguments from position 2
//   Over...<f, Previous>  a later registration of an overloaded name: it checks its
//                own signature and hands every other call to the previous wrapper.
// Conversions (Arg below): a number converts as a double, then to the parameter type
// (integers truncate toward zero and saturate at the type's range); a boolean is false
// only for false and nil; a string parameter takes strings and numbers, anything else
// gives null; an object parameter takes an object of the type or of a derived class
// (for a const type also the type itself), anything else (nil, light or foreign user
// data, an object of another class, a deleted object) gives null. An absent argument
// takes the default (0, false, null, or Default<>'s value). A reference to a number is
// an out argument: its value after the call is pushed after the result. A value-type
// result is copied to the heap and handed to the collector; a pointer result is pushed
// without ownership. No wrapper raises a script error: a call whose object (self, or
// an object passed by reference) is null calls nothing and returns no values.
//
// Ownership: objects made by `new` belong to the script until its `delete` (or
// tolua.takeownership); struct results and objects taken over are freed by the
// collector; everything else stays the engine's. `delete` takes the object out of the
// collector's table and its box before freeing it, so a collected object is freed once
// and a box outliving its object reads as null.
#pragma once

#include <lua.hpp>
#include <tolua++.h>

#include <climits>
#include <limits>
#include <cmath>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

namespace binding
{

// ---- Bound types ---------------------------------------------------------------------

// A type scripts see as objects; TNH_BIND_TYPE names it once.
template <class T> struct BoundType
{
    static constexpr bool bound = false;
};

#define TNH_BIND_TYPE(T, NAME)                                                                     \
    template <> struct binding::BoundType<T>                                                       \
    {                                                                                              \
        static constexpr bool bound = true;                                                        \
        static constexpr const char* name = NAME;                                                  \
    }

template <class T> constexpr bool IsBound = BoundType<std::remove_cv_t<T>>::bound;
template <class T> constexpr const char* TypeName()
{
    return BoundType<std::remove_cv_t<T>>::name;
}

// ---- Runtime (Binding.cpp) -----------------------------------------------------------

// The library's runtime tables and its `tolua` table; nothing when they exist.
void OpenRuntime(lua_State* L);
// Registers T and "const T" (once per state): class events, the numeric tag in each
// metatable, and the equality event of the operator rules.
void RegisterType(lua_State* L, const char* name);
// A type as the conversions look it up: its name, and the registry key (a negative
// integer, fixed for the process) under which each state keeps the type's metatable, so
// the common case costs one integer lookup instead of a string's.
struct TypeRef
{
    const char* name;
    int key;
    // For "const T", T's key: T's objects are accepted as they are, without the search
    // through the bases.
    int plainKey;
};
TypeRef MakeTypeRef(const char* name);
// The object at idx when it is a box of the type (or of a class derived from it); null
// for anything else.
void* ToObject(lua_State* L, int idx, const TypeRef& type);
void* ToObject(lua_State* L, int idx, const char* type);
// Overload checks: nil or an object of the type; the class table of the type.
bool IsObjectOrNil(lua_State* L, int idx, const TypeRef& type);
bool IsClassTable(lua_State* L, int idx, const char* type);
// Pushes the object's box (nil for null); the owned form hands it to the collector.
void PushObject(lua_State* L, void* object, const char* type);
void PushOwnedObject(lua_State* L, void* object, const char* type);
// The explicit delete of the object at position 1.
int DeleteObject(lua_State* L, const char* type, void (*release)(void*));
// The text of every operator error.
extern const char* const OPERATOR_ERROR;

// ---- Number conversion ---------------------------------------------------------------

template <class T> T NumberAs(lua_Number d)
{
    if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(d);
    else
    {
        // A cast outside the range is undefined; saturate instead (NaN gives 0).
        using Limits = std::numeric_limits<T>;
        if (!(d == d))
            return T();
        if (d <= static_cast<lua_Number>(Limits::lowest()))
            return Limits::lowest();
        if (d >= static_cast<lua_Number>(Limits::max()))
            return Limits::max();
        return static_cast<T>(d);
    }
}

// A parameter whose absent value is D instead of 0.
template <class T, int D> struct Default
{
    T value;
    operator T() const { return value; }
};

// ---- Argument conversion -------------------------------------------------------------

template <class P, class = void> struct Arg;

// Numbers and enumerations by value.
template <class P>
struct Arg<
    P, std::enable_if_t<(std::is_arithmetic_v<P> || std::is_enum_v<P>)&&!std::is_same_v<P, bool>>>
{
    using Store = P;
    static constexpr int outs = 0;
    static Store Get(lua_State* L, int i, int top)
    {
        if (i > top)
            return P();
        if constexpr (std::is_enum_v<P>)
            return static_cast<P>(NumberAs<int>(lua_tonumber(L, i)));
        else
            return NumberAs<P>(lua_tonumber(L, i));
    }
    static bool Check(lua_State* L, int i, int top) { return i <= top && lua_isnumber(L, i); }
    static bool Valid(const Store&) { return true; }
    static P Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

template <class T, int D> struct Arg<Default<T, D>>
{
    using Store = Default<T, D>;
    static constexpr int outs = 0;
    static Store Get(lua_State* L, int i, int top)
    {
        return Store{i > top ? static_cast<T>(D) : NumberAs<T>(lua_tonumber(L, i))};
    }
    static bool Check(lua_State* L, int i, int top) { return i <= top && lua_isnumber(L, i); }
    static bool Valid(const Store&) { return true; }
    static Store Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

template <> struct Arg<bool>
{
    using Store = bool;
    static constexpr int outs = 0;
    static Store Get(lua_State* L, int i, int top) { return i <= top && lua_toboolean(L, i); }
    static bool Check(lua_State* L, int i, int top)
    {
        return i <= top && (lua_isboolean(L, i) || lua_isnil(L, i));
    }
    static bool Valid(const Store&) { return true; }
    static bool Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

template <> struct Arg<const char*>
{
    using Store = const char*;
    static constexpr int outs = 0;
    static Store Get(lua_State* L, int i, int top)
    {
        // lua_tostring also reads numbers; other values have no text.
        return i <= top && lua_isstring(L, i) ? lua_tostring(L, i) : nullptr;
    }
    static bool Check(lua_State* L, int i, int top)
    {
        return i <= top && (lua_isstring(L, i) || lua_isnil(L, i));
    }
    static bool Valid(const Store&) { return true; }
    static const char* Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

// Objects by pointer: null passes through to the engine operation.
template <class T> struct Arg<T*, std::enable_if_t<IsBound<T>>>
{
    using Store = T*;
    static constexpr int outs = 0;
    static const char* Name() { return std::is_const_v<T> ? ConstName() : TypeName<T>(); }
    static const TypeRef& Type()
    {
        static const TypeRef type = MakeTypeRef(Name());
        return type;
    }
    static const char* ConstName();
    static Store Get(lua_State* L, int i, int top)
    {
        return i <= top ? static_cast<T*>(ToObject(L, i, Type())) : nullptr;
    }
    static bool Check(lua_State* L, int i, int top)
    {
        return i <= top && IsObjectOrNil(L, i, Type());
    }
    static bool Valid(const Store&) { return true; }
    static T* Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

// Objects by reference: without an object nothing is called.
template <class T> struct Arg<T&, std::enable_if_t<IsBound<T>>> : Arg<T*>
{
    using Store = T*;
    static bool Valid(const Store& s) { return s != nullptr; }
    static T& Pass(Store& s) { return *s; }
};

// References to numbers are out arguments.
template <class T>
struct Arg<T&, std::enable_if_t<std::is_arithmetic_v<std::remove_const_t<T>> &&
                                !std::is_same_v<std::remove_const_t<T>, bool>>>
{
    using Value = std::remove_const_t<T>;
    using Store = Value;
    static constexpr int outs = 1;
    static Store Get(lua_State* L, int i, int top)
    {
        return i <= top ? NumberAs<Value>(lua_tonumber(L, i)) : Value();
    }
    static bool Check(lua_State* L, int i, int top) { return i <= top && lua_isnumber(L, i); }
    static bool Valid(const Store&) { return true; }
    static T& Pass(Store& s) { return s; }
    static void PushOut(lua_State* L, const Store& s)
    {
        lua_pushnumber(L, static_cast<lua_Number>(s));
    }
};

template <class T> const char* Arg<T*, std::enable_if_t<IsBound<T>>>::ConstName()
{
    // "const " + the type's name, built once per type.
    static const struct Name
    {
        char text[96];
        Name()
        {
            const char* base = TypeName<T>();
            int n = 0;
            for (const char* p = "const "; *p; ++p)
                text[n++] = *p;
            for (const char* p = base; *p && n < 95; ++p)
                text[n++] = *p;
            text[n] = 0;
        }
    } name;
    return name.text;
}

// ---- Results -------------------------------------------------------------------------

template <class R, class = void> struct Ret;

template <class R>
struct Ret<
    R, std::enable_if_t<(std::is_arithmetic_v<R> || std::is_enum_v<R>)&&!std::is_same_v<R, bool>>>
{
    static int Push(lua_State* L, R r)
    {
        lua_pushnumber(L, static_cast<lua_Number>(r));
        return 1;
    }
};
template <> struct Ret<bool>
{
    static int Push(lua_State* L, bool r)
    {
        lua_pushboolean(L, r);
        return 1;
    }
};
template <> struct Ret<const char*>
{
    static int Push(lua_State* L, const char* r)
    {
        if (r)
            lua_pushstring(L, r);
        else
            lua_pushnil(L);
        return 1;
    }
};
template <> struct Ret<char*> : Ret<const char*>
{
};
// An engine object: the engine keeps it.
template <class T> struct Ret<T*, std::enable_if_t<IsBound<T>>>
{
    static int Push(lua_State* L, T* r)
    {
        PushObject(L, const_cast<std::remove_const_t<T>*>(r),
                   std::is_const_v<T> ? Arg<T*>::ConstName() : TypeName<T>());
        return 1;
    }
};
// A value type by value: a heap copy the collector frees; nil when out of memory.
template <class T> struct Ret<T, std::enable_if_t<IsBound<T>>>
{
    static int Push(lua_State* L, const T& r)
    {
        PushOwnedObject(L, new (std::nothrow) T(r), TypeName<T>());
        return 1;
    }
};

// ---- Wrappers ------------------------------------------------------------------------

template <class F> struct Signature;
template <class R, class... A> struct Signature<R (*)(A...)>
{
    using Result = R;
    using Self = void;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A> struct Signature<R (C::*)(A...)>
{
    using Result = R;
    using Self = C;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A> struct Signature<R (C::*)(A...) const>
{
    using Result = R;
    using Self = const C;
    using Args = std::tuple<A...>;
};

template <class... A> constexpr int OutCount()
{
    return (0 + ... + Arg<A>::outs);
}

// Converts the arguments from `first` on, calls, pushes result and out arguments.
template <class R, class... A, class Call, size_t... I>
int Invoke(lua_State* L, int first, Call call, std::index_sequence<I...>)
{
    [[maybe_unused]] int top = lua_gettop(L); // unused by calls without arguments
    std::tuple<typename Arg<A>::Store...> store{Arg<A>::Get(L, first + int(I), top)...};
    if (!(true && ... && Arg<A>::Valid(std::get<I>(store))))
        return 0;
    int pushed = 0;
    if constexpr (std::is_void_v<R>)
        call(Arg<A>::Pass(std::get<I>(store))...);
    else
        pushed = Ret<R>::Push(L, call(Arg<A>::Pass(std::get<I>(store))...));
    (Arg<A>::PushOut(L, std::get<I>(store)), ...);
    return pushed + OutCount<A...>();
}

template <class... A, size_t... I>
bool CheckArgs(lua_State* L, int first, std::tuple<A...>*, std::index_sequence<I...>)
{
    int top = lua_gettop(L);
    // The last check: no value follows the declared arguments.
    return (true && ... && Arg<A>::Check(L, first + int(I), top)) &&
           top < first + int(sizeof...(A));
}

template <auto F, class R, class... A> int CallFree(lua_State* L, int first, R (*)(A...))
{
    return Invoke<R, A...>(
        L, first, [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>());
}

// A free function: arguments from position 1.
template <auto F> int Wrap(lua_State* L)
{
    return CallFree<F>(L, 1, F);
}
// Called on the class table (new) or an ignored object: arguments from position 2.
template <auto F> int Static(lua_State* L)
{
    return CallFree<F>(L, 2, F);
}

template <auto M, class C, class R, class... A>
int CallMember(lua_State* L, C* self, std::tuple<A...>*)
{
    return Invoke<R, A...>(
        L, 2,
        [self](auto&&... a) -> decltype(auto)
        { return (self->*M)(std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>());
}

// A method: the object at position 1. A member function pointer, or a free function whose
// first parameter is the object (by pointer or reference).
template <auto M> int Method(lua_State* L)
{
    using S = Signature<decltype(M)>;
    if constexpr (std::is_member_function_pointer_v<decltype(M)>)
    {
        using C = typename S::Self;
        C* self = static_cast<C*>(ToObject(L, 1, Arg<C*>::Type()));
        if (!self)
            return 0;
        return CallMember<M, C, typename S::Result>(L, self, (typename S::Args*)nullptr);
    }
    else
        return CallFree<M>(L, 1, M);
}

// Later registrations of an overloaded name.
template <auto F, lua_CFunction Previous> int OverWrap(lua_State* L)
{
    using S = Signature<decltype(F)>;
    using Args = typename S::Args;
    if (CheckArgs(L, 1, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>()))
        return Wrap<F>(L);
    return Previous(L);
}

template <class C, auto F, lua_CFunction Previous> int OverStatic(lua_State* L)
{
    using Args = typename Signature<decltype(F)>::Args;
    if (IsClassTable(L, 1, TypeName<C>()) &&
        CheckArgs(L, 2, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>()))
        return Static<F>(L);
    return Previous(L);
}

template <auto M, lua_CFunction Previous> int OverMethod(lua_State* L)
{
    using S = Signature<decltype(M)>;
    using Args = typename S::Args;
    bool matches;
    if constexpr (std::is_member_function_pointer_v<decltype(M)>)
    {
        using C = typename S::Self;
        matches =
            IsObjectOrNil(L, 1, Arg<C*>::Type()) &&
            CheckArgs(L, 2, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>());
    }
    else
        matches =
            CheckArgs(L, 1, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>());
    return matches ? Method<M>(L) : Previous(L);
}

// ---- Classes -------------------------------------------------------------------------

// How a class's objects are freed, by storage kind.
template <class T> void ReleaseDelete(void* object)
{
    delete static_cast<T*>(object);
}

// The collector that garbage collection calls with the object's box.
template <void (*Release)(void*)> int Collect(lua_State* L)
{
    void** box = static_cast<void**>(lua_touserdata(L, 1));
    if (box && *box)
        Release(*box);
    return 0;
}

template <class T, void (*Release)(void*)> int Delete(lua_State* L)
{
    return DeleteObject(L, TypeName<T>(), Release);
}

template <class T, class... A> T* New(A... a)
{
    return new (std::nothrow) T(a...);
}

// ---- Registration tables -------------------------------------------------------------

enum RegistrationKind
{
    REG_FUNCTION,
    REG_CONSTANT,
    REG_VARIABLE,
    REG_CLASS,
    REG_END_CLASS,
};

struct Registration
{
    RegistrationKind kind;
    const char* name;
    lua_CFunction function; // the function, or a variable's getter
    lua_CFunction setter;   // a variable's setter; null when read-only
    lua_Number value;       // a constant's value
    const char* base;       // a class's base ("" for none)
    lua_CFunction collector;
};

constexpr Registration Function(const char* name, lua_CFunction f)
{
    return {REG_FUNCTION, name, f, nullptr, 0, nullptr, nullptr};
}
constexpr Registration Constant(const char* name, lua_Number value)
{
    return {REG_CONSTANT, name, nullptr, nullptr, value, nullptr, nullptr};
}
constexpr Registration Variable(const char* name, lua_CFunction get, lua_CFunction set)
{
    return {REG_VARIABLE, name, get, set, 0, nullptr, nullptr};
}
constexpr Registration Class(const char* name, const char* base, lua_CFunction collector)
{
    return {REG_CLASS, name, nullptr, nullptr, 0, base, collector};
}
constexpr Registration EndClass()
{
    return {REG_END_CLASS, "", nullptr, nullptr, 0, nullptr, nullptr};
}

struct Package
{
    const char* name;
    const char* const* types;
    int typeCount;
    const Registration* rows;
    int rowCount;
    // Only a package with global variables installs the module's get and set handlers.
    bool hasVariables;
};

template <class T, size_t N> constexpr int CountOf(const T (&)[N])
{
    return int(N);
}

// Opens the runtime, registers the types, makes the rows' registrations in order in the
// global table; returns 1.
int OpenPackage(lua_State* L, const Package& package);

} // namespace binding
