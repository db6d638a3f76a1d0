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
// A later registration of an overloaded name is a row of its own (OverFunction,
// OverMethod, OverStatic below): it checks its own signature and hands every other call
// to the registration before it, which the open function links it to.
// Conversions (Arg below): a number converts as a double, then to the parameter type
// (integers truncate toward zero and saturate at the type's range); a boolean is false
// only for false and nil; a string parameter takes strings and numbers, anything else
// gives null; an object parameter takes an object of the type or of a derived class
// (for a const type also the type itself), anything else (nil, light or foreign user
// data, an object of another class, a deleted object) gives null; a void* parameter
// takes the raw pointer of any user data, and a void* result is pushed as light user
// data. Member and global variables (GetMember/SetMember, GetGlobal/SetGlobal) convert
// the same way; a value-type member is boxed at its own address. An absent argument
// takes the default (0, false, null, or Default<>'s value). A reference to a number is
// an out argument: its value after the call is pushed after the result. A value-type
// result is copied to the heap and handed to the collector; a pointer result is pushed
// without ownership. No wrapper raises a script error: a call whose object (self, or
// an object passed by reference) is null calls nothing and returns no values.
//
// Ownership: objects made by `new` belong to the script until its `delete` (or
// tolua.takeownership); struct results and objects taken over are freed by the
// collector; everything else stays the engine's. However an object is freed (a script's
// delete, the collector, or the engine: the destructors of the bound base classes call
// ForgetBoundObject, common/BoundObjects.h), every box of its storage in every state
// reads as null from then on, and its address leaves each state's box tables and the
// collector's table: a collected object is freed once, a box outliving its object calls
// nothing, and a later object at the same address gets a box of its own.
#pragma once

#include <lua.hpp>
#include <tolua++.h>

#include <climits>
#include <cstddef>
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
// A base that does not start where its derived class does (a class with virtual functions
// over a base without them keeps the base after its table pointer): boxes of `derived`,
// and of every class derived from it, give `base`'s wrappers the address moved by
// `offset`, also through tolua.cast. Registered once per process, before packages open.
void RegisterBaseOffset(const char* derived, const char* base, long offset);
template <class D, class B> long BaseOffsetOf()
{
    alignas(D) static char probe[sizeof(D)];
    D* d = reinterpret_cast<D*>(probe);
    return long(reinterpret_cast<char*>(static_cast<B*>(d)) - probe);
}
// Overload checks: nil or an object of the type; the class table of the type.
bool IsObjectOrNil(lua_State* L, int idx, const TypeRef& type);
// Both at once: true for nil (a null object) or an object of the type, which goes to
// *object as ToObject gives it.
bool TakeObjectOrNil(lua_State* L, int idx, const TypeRef& type, void** object);
bool IsClassTable(lua_State* L, int idx, const char* type);
// Pushes the object's box (nil for null); the owned form hands it to the collector.
void PushObject(lua_State* L, void* object, const char* type);
void PushOwnedObject(lua_State* L, void* object, const char* type);
// The explicit delete of the object at position 1, whose storage is `size` bytes.
int DeleteObject(lua_State* L, const char* type, void (*release)(void*), size_t size);
// Every box inside the storage, in every state, reads as null and leaves its state's
// box and collector tables. The forgetter the bindings install for the engine's frees.
void ForgetBoxes(const void* object, size_t size);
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

// lua_isnumber, without its text-to-number attempt where that cannot succeed: only a
// string converts, and no number's text starts with a letter other than those of
// "inf" and "nan".
[[gnu::always_inline]] inline bool IsNumberArg(lua_State* L, int i)
{
    const int type = lua_type(L, i);
    if (type == LUA_TNUMBER)
        return true;
    if (type != LUA_TSTRING)
        return false;
    const unsigned char c = static_cast<unsigned char>(*lua_tostring(L, i));
    const unsigned char lower = c | 0x20;
    if (lower >= 'a' && lower <= 'z' && lower != 'i' && lower != 'n')
        return false;
    return lua_isnumber(L, i) != 0;
}

// A present number argument, as the overload checks accept it (lua_isnumber) and the
// wrappers read it (lua_tonumber); false for anything else. lua_tonumber gives 0 for
// what is not a number, so any other result has passed the check already.
[[gnu::always_inline]] inline bool TakeNumber(lua_State* L, int i, lua_Number& d)
{
    d = lua_tonumber(L, i);
    return d != 0 || IsNumberArg(L, i);
}

// A string argument that is a number is read after the overload is decided (reading
// converts it in place); this marks it until then.
const char* NumberTextPending();

// Every Arg has, beside Get and Check, Take: the check and read of a present argument in
// one pass (false when Check would refuse it), for the forms of an overloaded name, and
// Finish, which completes a read Take left to after the decision.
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
    static bool Check(lua_State* L, int i, int top) { return i <= top && IsNumberArg(L, i); }
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        lua_Number d;
        if (!TakeNumber(L, i, d))
            return false;
        if constexpr (std::is_enum_v<P>)
            s = static_cast<P>(NumberAs<int>(d));
        else
            s = NumberAs<P>(d);
        return true;
    }
    static void Finish(lua_State*, int, Store&) {}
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
    static bool Check(lua_State* L, int i, int top) { return i <= top && IsNumberArg(L, i); }
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        lua_Number d;
        if (!TakeNumber(L, i, d))
            return false;
        s = Store{NumberAs<T>(d)};
        return true;
    }
    static void Finish(lua_State*, int, Store&) {}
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
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        const int type = lua_type(L, i);
        s = type == LUA_TBOOLEAN && lua_toboolean(L, i);
        return type == LUA_TBOOLEAN || type == LUA_TNIL;
    }
    static void Finish(lua_State*, int, Store&) {}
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
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        const int type = lua_type(L, i);
        s = type == LUA_TSTRING ? lua_tostring(L, i)
                                : (type == LUA_TNUMBER ? NumberTextPending() : nullptr);
        return type == LUA_TSTRING || type == LUA_TNUMBER || type == LUA_TNIL;
    }
    static void Finish(lua_State* L, int i, Store& s)
    {
        if (s == NumberTextPending())
            s = lua_tostring(L, i);
    }
    static bool Valid(const Store&) { return true; }
    static const char* Pass(Store& s) { return s; }
    static void PushOut(lua_State*, const Store&) {}
};

// Light user data: the raw pointer of any user data (a full one gives its block); null
// for anything else.
template <class V> struct Arg<V*, std::enable_if_t<std::is_void_v<V>>>
{
    using Store = V*;
    static constexpr int outs = 0;
    static Store Get(lua_State* L, int i, int top)
    {
        return i <= top ? lua_touserdata(L, i) : nullptr;
    }
    static bool Check(lua_State* L, int i, int top)
    {
        return i <= top && (lua_isuserdata(L, i) || lua_isnil(L, i));
    }
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        const int type = lua_type(L, i);
        s = type == LUA_TNIL ? nullptr : lua_touserdata(L, i);
        return type == LUA_TUSERDATA || type == LUA_TLIGHTUSERDATA || type == LUA_TNIL;
    }
    static void Finish(lua_State*, int, Store&) {}
    static bool Valid(const Store&) { return true; }
    static V* Pass(Store& s) { return s; }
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
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        void* object = nullptr;
        const bool taken = TakeObjectOrNil(L, i, Type(), &object);
        s = static_cast<T*>(object);
        return taken;
    }
    static void Finish(lua_State*, int, Store&) {}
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
    static bool Check(lua_State* L, int i, int top) { return i <= top && IsNumberArg(L, i); }
    [[gnu::always_inline]] static bool Take(lua_State* L, int i, Store& s)
    {
        lua_Number d;
        if (!TakeNumber(L, i, d))
            return false;
        s = NumberAs<Value>(d);
        return true;
    }
    static void Finish(lua_State*, int, Store&) {}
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
// A raw pointer: light user data; null gives nil.
template <class V> struct Ret<V*, std::enable_if_t<std::is_void_v<V>>>
{
    static int Push(lua_State* L, V* r)
    {
        if (r)
            lua_pushlightuserdata(L, const_cast<void*>(r));
        else
            lua_pushnil(L);
        return 1;
    }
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

// The signature checks of the later registrations of an overloaded name: true when the
// call's values match the registration's parameters and nothing follows them.
template <auto F> bool CheckFree(lua_State* L)
{
    using Args = typename Signature<decltype(F)>::Args;
    return CheckArgs(L, 1, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>());
}

template <class C, auto F> bool CheckStatic(lua_State* L)
{
    using Args = typename Signature<decltype(F)>::Args;
    return IsClassTable(L, 1, TypeName<C>()) &&
           CheckArgs(L, 2, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>());
}

template <auto M> bool CheckMethod(lua_State* L)
{
    using S = Signature<decltype(M)>;
    using Args = typename S::Args;
    if constexpr (std::is_member_function_pointer_v<decltype(M)>)
        return IsObjectOrNil(L, 1, Arg<typename S::Self*>::Type()) &&
               CheckArgs(L, 2, (Args*)nullptr, std::make_index_sequence<std::tuple_size_v<Args>>());
    else
        return CheckFree<M>(L);
}

// A form of an overloaded name called only when the call matches it: what the check and
// the wrapper above do together, with every argument checked and read once. -1 when the
// call does not match (the check's false), else the wrapper's result.
template <class R, class... A, class Call, size_t... I>
int TryInvoke(lua_State* L, int first, int top, Call call, std::index_sequence<I...>)
{
    constexpr int count = int(sizeof...(A));
    // Every parameter is present and no value follows them.
    if (top >= first + count || (count > 0 && top < first + count - 1))
        return -1;
    std::tuple<typename Arg<A>::Store...> store{};
    if (!(true && ... && Arg<A>::Take(L, first + int(I), std::get<I>(store))))
        return -1;
    (Arg<A>::Finish(L, first + int(I), std::get<I>(store)), ...);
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

template <auto F, class R, class... A>
int TryCallFree(lua_State* L, int first, int top, R (*)(A...))
{
    return TryInvoke<R, A...>(
        L, first, top,
        [](auto&&... a) -> decltype(auto) { return F(std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>());
}

// CheckFree then Wrap.
template <auto F> int TryFree(lua_State* L)
{
    return TryCallFree<F>(L, 1, lua_gettop(L), F);
}

// CheckStatic then Static.
template <class C, auto F> int TryStatic(lua_State* L)
{
    using Args = typename Signature<decltype(F)>::Args;
    const int top = lua_gettop(L);
    if (top != 1 + int(std::tuple_size_v<Args>) || !IsClassTable(L, 1, TypeName<C>()))
        return -1;
    return TryCallFree<F>(L, 2, top, F);
}

template <auto M, class C, class R, class... A>
int TryCallMember(lua_State* L, C* self, int top, std::tuple<A...>*)
{
    return TryInvoke<R, A...>(
        L, 2, top,
        [self](auto&&... a) -> decltype(auto)
        { return (self->*M)(std::forward<decltype(a)>(a)...); },
        std::index_sequence_for<A...>());
}

// CheckMethod then Method.
template <auto M> int TryMethod(lua_State* L)
{
    using S = Signature<decltype(M)>;
    if constexpr (std::is_member_function_pointer_v<decltype(M)>)
    {
        using C = typename S::Self;
        using Args = typename S::Args;
        const int top = lua_gettop(L);
        void* self = nullptr;
        if (top != 1 + int(std::tuple_size_v<Args>) ||
            !TakeObjectOrNil(L, 1, Arg<C*>::Type(), &self))
            return -1;
        if (!self)
        {
            // A null object calls nothing, once the arguments match.
            const int matched = CheckArgs(L, 2, (Args*)nullptr,
                                          std::make_index_sequence<std::tuple_size_v<Args>>());
            return matched ? 0 : -1;
        }
        return TryCallMember<M, C, typename S::Result>(L, static_cast<C*>(self), top,
                                                       (Args*)nullptr);
    }
    else
        return TryFree<M>(L);
}

// Picks one of a class's overloaded member functions by its signature, for example
// MemberOf<void(const vector3&)>(&vector3::set).
template <class Sig, class C> constexpr Sig C::*MemberOf(Sig C::*member)
{
    return member;
}

// ---- Variables -----------------------------------------------------------------------

template <class P> struct MemberPointer;
template <class C, class T> struct MemberPointer<T C::*>
{
    using Class = C;
    using Type = T;
};

// A member variable of the object at position 1. A number, boolean or object pointer is
// pushed as its value; a value-type member is boxed at its own address (no copy), so
// writing through the box changes the owner.
template <auto P> int GetMember(lua_State* L)
{
    using C = typename MemberPointer<decltype(P)>::Class;
    using T = typename MemberPointer<decltype(P)>::Type;
    C* self = static_cast<C*>(ToObject(L, 1, Arg<C*>::Type()));
    if (!self)
        return 0;
    if constexpr (IsBound<T>)
    {
        PushObject(L, &(self->*P), TypeName<T>());
        return 1;
    }
    else
        return Ret<T>::Push(L, self->*P);
}

// The value at position 2 into the member: converted as an argument; a value-type member
// is copied from the given object (nothing without one).
template <auto P> int SetMember(lua_State* L)
{
    using C = typename MemberPointer<decltype(P)>::Class;
    using T = typename MemberPointer<decltype(P)>::Type;
    static_assert(!std::is_same_v<std::decay_t<T>, const char*>,
                  "a script's string does not outlive the call");
    C* self = static_cast<C*>(ToObject(L, 1, Arg<C*>::Type()));
    if (!self)
        return 0;
    if constexpr (IsBound<T>)
    {
        if (const T* value = Arg<const T*>::Get(L, 2, lua_gettop(L)))
            self->*P = *value;
    }
    else
        self->*P = Arg<T>::Get(L, 2, lua_gettop(L));
    return 0;
}

// A global variable (a package with variables only): the getter pushes it as a member
// getter does, the setter stores the value at position 2 the same way.
template <auto* V> int GetGlobal(lua_State* L)
{
    using T = std::remove_pointer_t<decltype(V)>;
    if constexpr (IsBound<T>)
    {
        PushObject(L, const_cast<std::remove_const_t<T>*>(V), TypeName<T>());
        return 1;
    }
    else
        return Ret<std::remove_const_t<T>>::Push(L, *V);
}

template <auto* V> int SetGlobal(lua_State* L)
{
    using T = std::remove_pointer_t<decltype(V)>;
    static_assert(!std::is_same_v<std::decay_t<T>, const char*>,
                  "a script's string does not outlive the call");
    if constexpr (IsBound<T>)
    {
        if (const T* value = Arg<const T*>::Get(L, 2, lua_gettop(L)))
            *V = *value;
    }
    else
        *V = Arg<T>::Get(L, 2, lua_gettop(L));
    return 0;
}

// ---- Classes -------------------------------------------------------------------------

// How a class's objects are freed, by storage kind; one function serves every class of
// a kind (the collector of a class and of its delete).
// Plain delete (delete of null does nothing, so this is also "delete when not null").
// The boxes of the object's members (rect.pos, rect.size) go with it.
template <class T> void ReleaseDelete(void* object)
{
    ForgetBoxes(object, sizeof(T));
    delete static_cast<T*>(object);
}

// The virtual destructor, through the root of a class family: one collector for every
// class derived from Root (objects are boxed at the address of their Root subobject).
template <class Root> void ReleaseVirtual(void* object)
{
    static_assert(std::has_virtual_destructor_v<Root>, "the family needs a virtual destructor");
    delete static_cast<Root*>(object);
}

// A member function that gives up what the object holds (destroy, release its text,
// remove its entries), then delete.
template <auto M> void ReleaseAfter(void* object)
{
    using C = typename Signature<decltype(M)>::Self;
    if (!object)
        return;
    C* self = static_cast<C*>(object);
    (self->*M)();
    delete self;
}

// The collector that garbage collection calls with the object's box.
template <void (*Release)(void*)> int Collect(lua_State* L)
{
    void** box = static_cast<void**>(lua_touserdata(L, 1));
    if (box && *box)
    {
        void* object = *box;
        ForgetBoxes(object, 1);
        Release(object);
    }
    return 0;
}

template <class T, void (*Release)(void*)> int Delete(lua_State* L)
{
    return DeleteObject(L, TypeName<T>(), Release, sizeof(T));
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
    // A later registration of an overloaded name: `function` converts and calls,
    // `check` tells whether the call matches; the open function chains it to the
    // registration the name had before it in the same scope.
    REG_OVERLOAD,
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
    bool (*check)(lua_State* L); // an overload's signature check
    // An overload's check and function in one pass (-1: no match); null: check, then
    // function.
    int (*tryCall)(lua_State* L) = nullptr;
};

constexpr Registration Function(const char* name, lua_CFunction f)
{
    return {REG_FUNCTION, name, f, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
}
constexpr Registration Constant(const char* name, lua_Number value)
{
    return {REG_CONSTANT, name, nullptr, nullptr, value, nullptr, nullptr, nullptr, nullptr};
}
constexpr Registration Variable(const char* name, lua_CFunction get, lua_CFunction set)
{
    return {REG_VARIABLE, name, get, set, 0, nullptr, nullptr, nullptr, nullptr};
}
constexpr Registration Class(const char* name, const char* base, lua_CFunction collector)
{
    return {REG_CLASS, name, nullptr, nullptr, 0, base, collector, nullptr, nullptr};
}
constexpr Registration EndClass()
{
    return {REG_END_CLASS, "", nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr};
}

// Later registrations of an overloaded name, each checking its own signature and
// handing every other call to the registration before it:
//   OverFunction<f>      a free function (as Wrap)
//   OverMethod<m>        a method (as Method)
//   OverStatic<C, f>     called on C's class table (as Static; new)
template <auto F> constexpr Registration OverFunction(const char* name)
{
    return {REG_OVERLOAD, name, Wrap<F>, nullptr, 0, nullptr, nullptr, CheckFree<F>, TryFree<F>};
}
template <auto M> constexpr Registration OverMethod(const char* name)
{
    return {REG_OVERLOAD, name,    Method<M>,      nullptr,     0,
            nullptr,      nullptr, CheckMethod<M>, TryMethod<M>};
}
template <class C, auto F> constexpr Registration OverStatic(const char* name)
{
    return {REG_OVERLOAD, name,    Static<F>,         nullptr,        0,
            nullptr,      nullptr, CheckStatic<C, F>, TryStatic<C, F>};
}

// The rows must outlive every state the package opens in: an overload's chain refers to
// its row (every package's table is static).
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

// Whether every class block of the table is closed before the next opens and at the end,
// and no end stands outside a block; otherwise false with the first fault in `problem`.
bool CheckPackage(const Package& package, char* problem, int size);

// Opens the runtime, registers the types, makes the rows' registrations in order in the
// global table; returns 1. A table CheckPackage refuses is reported and opens nothing;
// an error while registering (out of memory) is reported and leaves the state usable.
int OpenPackage(lua_State* L, const Package& package);

} // namespace binding
