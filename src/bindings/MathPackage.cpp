// The Math package: vector2, vector3, vector4 and quaternion as script classes, and the
// lMath_ functions over vector3 and quaternion objects. Every state opens it, right
// after Core. The lMath_ functions take their objects by pointer and do nothing (or
// give 0, false or -1) without the ones they need; angles they take are degrees.
#include "bindings/MathPackage.h"

#include "bindings/BoundTypes.h"
#include "bindings/Packages.h"

using namespace binding;

// ---- lMath_ functions ----------------------------------------------------------------

void lMath_Vec3Copy(const vector3* src, vector3* dst)
{
    // Assignment copies the whole vector, so passing the same object as src and dst leaves it as
    // it was.
    if (src && dst)
        *dst = *src;
}

float lMath_Vec3DotProduct(const vector3* a, const vector3* b)
{
    // A result of 0 has two readings: perpendicular vectors, or a missing one. A caller who must
    // tell them apart has to check its objects first.
    return a && b ? DotProduct(*a, *b) : 0.0f;
}

void lMath_Vec3CrossProduct(vector3* out, const vector3* a, const vector3* b)
{
    // CrossProduct builds a new vector, so out may be a or b.
    if (out && a && b)
        *out = CrossProduct(*a, *b);
}

void lMath_Vec3Add(vector3* out, const vector3* a, const vector3* b)
{
    // The sum is finished before it is assigned, so out may be the same object as a or b.
    if (out && a && b)
        *out = *a + *b;
}

void lMath_Vec3Subtract(vector3* out, const vector3* a, const vector3* b)
{
    // The order counts: this is a minus b, the vector that leads from b to a. With a = (5, 0, 0)
    // and b = (2, 0, 0) out becomes (3, 0, 0).
    if (out && a && b)
        *out = *a - *b;
}

void lMath_Vec3Scale(vector3* out, const vector3* v, float s)
{
    // Scaling in place works, with out and v the same object. A negative s turns the vector round.
    if (out && v)
        *out = *v * s;
}

float lMath_Vec3GetDistance(const vector3* a, const vector3* b)
{
    // The distance is the length of the difference vector, so the order of a and b makes no
    // difference. A missing vector gives 0, the same as two equal points.
    return a && b ? (*a - *b).len() : 0.0f;
}

void lMath_Vec3Rotate(vector3* out, const vector3* v, float a, float b, float c)
{
    // Without both objects out keeps its old value; it is not set to zero.
    if (!out || !v)
        return;
    // The first angle turns about Y, the second about X.
    quaternion q;
    // SetRotateXYZ takes its angles in X, Y, Z order and in radians, so b is passed before a. A
    // script call with the angles 90, 0, 0 arrives here as 0, pi/2, 0 and turns v about Y.
    q.SetRotateXYZ(b * MATH_DEG2RAD, a * MATH_DEG2RAD, c * MATH_DEG2RAD);
    *out = q.RotateVector(*v);
}

void lMath_Vec3RotateAxis(vector3* out, const vector3* v, float angle, const vector3* axis)
{
    // The axis is needed as much as the two vectors, since it is dereferenced below.
    if (!out || !v || !axis)
        return;
    quaternion q;
    // The axis is passed on as the script gave it, without being brought to length 1 here. It is
    // read into q before out is written, so out may be the same object as axis.
    q.FromAngleAxis(angle * MATH_DEG2RAD, *axis);
    *out = q.RotateVector(*v);
}

void lMath_Vec3Normalize(const vector3* src, vector3* out)
{
    // Both are tested before the copy; a missing one leaves out untouched.
    if (!src || !out)
        return;
    *out = *src;
    // The work is done on the copy, so src keeps its length unless the caller passes the same
    // object twice.
    out->normalize();
}

void lMath_AngleVectors(const vector3* angles, vector3* forward, vector3* right, vector3* up)
{
    // The angles go on without the MATH_DEG2RAD factor that lMath_Vec3Rotate applies, and the
    // pointers go on untested, so how a null one is treated is decided in AnglesToDirVectors.
    AnglesToDirVectors(angles, forward, right, up);
}

void lMath_VectorToAngles(const vector3* direction, vector3* out)
{
    // DirectionToAngles takes references, so both pointers have to be tested before they are
    // dereferenced.
    if (direction && out)
        DirectionToAngles(*direction, *out);
}

float lMath_AngleBetweenVectors(const vector3* a, const vector3* b)
{
    // acos returns values from 0 to pi, so -1 can't be mistaken for a real angle.
    if (!a || !b)
        return -1.0f;
    // The product is 0 as soon as one of the lengths is 0, so a single test guards the division
    // below for both vectors.
    float lengths = a->len() * b->len();
    if (lengths <= 0.0f)
        return -1.0f;
    // Rounding can carry the cosine of parallel vectors past 1, where acos has no value.
    float cosine = DotProduct(*a, *b) / lengths;
    // The vectors need not have length 1, since the lengths were divided out. For (1, 0, 0) and
    // (0, 2, 0) the dot product is 0 and lengths is 2, so the cosine is 0 and the result about
    // 1.571, a right angle in radians. A cosine of 1.0000001 is taken as 1 and gives 0.
    return std::acos(cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine));
}

bool lMath_QuatIsEqual(const quaternion* a, const quaternion* b)
{
    // False means either that the two differ or that one is missing; two missing quaternions do
    // not count as equal.
    return a && b && *a == *b;
}

void lMath_QuatAdd(quaternion* out, const quaternion* a, const quaternion* b)
{
    // This adds quaternions as sums of components and does not join two rotations;
    // lMath_QuatMultiply is the one for that.
    if (out && a && b)
        *out = *a + *b;
}

void lMath_QuatSubtract(quaternion* out, const quaternion* a, const quaternion* b)
{
    // As with vectors, b is taken away from a, so swapping them changes the sign of the result.
    if (out && a && b)
        *out = *a - *b;
}

void lMath_QuatMultiply(quaternion* out, const quaternion* a, const quaternion* b)
{
    // Quaternion products depend on the order of the factors, so a and b must not be swapped. The
    // product is complete before the assignment, which lets out be one of them.
    if (out && a && b)
        *out = *a * *b;
}

void lMath_QuatScale(quaternion* out, const quaternion* q, float s)
{
    // Any s other than 1 or -1 changes the quaternion's length, so a unit quaternion no longer has
    // length 1 afterwards.
    if (out && q)
        *out = *q * s;
}

void lMath_QuatCopy(const quaternion* src, quaternion* dst)
{
    // The target comes second here, while the arithmetic functions take their out first.
    if (src && dst)
        *dst = *src;
}

void lMath_QuatMultiplyVector(vector3* out, const quaternion* q, const vector3* v)
{
    // Here out is a vector3 while q is a quaternion. v may be the same object as out to rotate it
    // in place.
    if (out && q && v)
        *out = q->RotateVector(*v);
}

float lMath_QuatCosAngleBetween(const quaternion* a, const quaternion* b)
{
    // The dot product is the cosine of the angle only when both quaternions have length 1. It is
    // returned as it comes, neither divided by the lengths nor clamped.
    return a && b ? a->Dot(*b) : 0.0f;
}

float lMath_QuatAngleBetween(const quaternion* a, const quaternion* b)
{
    // A missing quaternion gives 0, the same as two equal ones, unlike lMath_AngleBetweenVectors
    // with its -1.
    if (!a || !b)
        return 0.0f;
    // For unit quaternions this is the cosine of half the turn that leads from one to the other.
    // Between (1, 0, 0, 0) and a turn of 90 degrees the dot product is about 0.707, so the
    // function returns about 0.785 radians, which is 45 degrees.
    float cosine = a->Dot(*b);
    // No lengths are divided out, so the clamp also catches longer quaternions: (2, 0, 0, 0) with
    // itself has a dot product of 4, which is taken as 1 and gives 0.
    return std::acos(cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine));
}

void lMath_QuatSlerp(quaternion* out, float t, const quaternion* a, const quaternion* b)
{
    // t is handed on as given, with no limit to the range 0 to 1 applied here.
    if (out && a && b)
        *out = quaternion::Slerp(t, *a, *b);
}

// ---- Class helpers -------------------------------------------------------------------

// The one-number constructors: the number fills the first component and comes back as
// a second result; the other components are 0.
static vector2* NewVector2FromNumber(float& x)
{
    // The nothrow form yields a null pointer when memory runs out, so no C++ exception has to pass
    // through Lua's C code.
    return new (std::nothrow) vector2(x, 0.0f);
}
static vector3* NewVector3FromNumber(float& x)
{
    // A script's vector3:new(7) makes (7, 0, 0) and returns the object followed by 7.
    return new (std::nothrow) vector3(x, 0.0f, 0.0f);
}
static vector4* NewVector4FromNumber(float& x)
{
    // w becomes 0 here as well; the default of 1 for w belongs to the quaternion's constructor
    // alone.
    return new (std::nothrow) vector4(x, 0.0f, 0.0f, 0.0f);
}

// The argument order is w, x, y, z, the same as the order of the components in memory. A w that is
// left out counts as 1.
static quaternion* NewQuaternion(Default<float, 1> w, float x, float y, float z)
{
    return new (std::nothrow) quaternion(w, x, y, z);
}

// The array forms of FromAxes and ToAxes want three vectors where a script can pass only
// one; they refuse rather than reach past it.
static void QuatFromAxesArray(quaternion&, const vector3&) {}
// The vector the script passes keeps its value. The three-vector forms are registered as overloads
// under the same names in the table below.
static void QuatToAxesArray(const quaternion&, vector3&) {}

// A free function stands in for the member so that its last argument can be fixed. The three float
// references come back to the script as results, and degrees stays the script's choice.
static void QuatToYawPitchRoll(const quaternion& q, float& yaw, float& pitch, float& roll,
                               bool degrees)
{
    q.ToYawPitchRoll(yaw, pitch, roll, degrees, true);
}

// One getter and one setter per float position serve all four classes.
template <int I> static float* Component(lua_State* L)
{
    // The types are made once for each I, on the first call. Their order must match that of sizes
    // below, because one index k reads both arrays.
    static const TypeRef types[] = {MakeTypeRef("vector2"), MakeTypeRef("vector3"),
                                    MakeTypeRef("vector4"), MakeTypeRef("quaternion")};
    // The number of floats in each class. It keeps an index inside the object: for I = 2 vector2
    // is passed over, since it has only positions 0 and 1, and the search begins at vector3.
    static const int sizes[] = {2, 3, 4, 4};
    for (int k = 0; k < 4; ++k)
        if (I < sizes[k])
            if (void* object = ToObject(L, 1, types[k]))
                return static_cast<float*>(object) + I;
    // Argument 1 is none of the classes that have a component at this position.
    return nullptr;
}

template <int I> static int GetComponent(lua_State* L)
{
    float* value = Component<I>(L);
    // Returning no result makes the script read nil for an object that does not fit, instead of
    // raising an error.
    if (!value)
        return 0;
    lua_pushnumber(L, *value);
    return 1;
}

template <int I> static int SetComponent(lua_State* L)
{
    // The object is argument 1 and the new value argument 2. lua_tonumber reads a value that is no
    // number as 0, so assigning nil stores 0. An object that does not fit is passed over without a
    // message.
    if (float* value = Component<I>(L))
        *value = NumberAs<float>(lua_tonumber(L, 2));
    return 0;
}

// ---- Registrations -------------------------------------------------------------------

static const char* const s_mathTypes[] = {"quaternion", "vector2", "vector4", "vector3"};

// Rows between Class and EndClass belong to that class, and each Over row follows the Function row
// of the same name. The index in a Variable row is the position in memory: w is 0 for quaternion
// but 3 for vector4. The delete row and the collector of a class share one release function, so an
// object is freed in the same way by either route.
static const Registration s_mathRows[] = {
    Function("lMath_Vec3Copy", Wrap<lMath_Vec3Copy>),
    Function("lMath_Vec3DotProduct", Wrap<lMath_Vec3DotProduct>),
    Function("lMath_Vec3CrossProduct", Wrap<lMath_Vec3CrossProduct>),
    Function("lMath_Vec3Add", Wrap<lMath_Vec3Add>),
    Function("lMath_Vec3Subtract", Wrap<lMath_Vec3Subtract>),
    Function("lMath_Vec3Scale", Wrap<lMath_Vec3Scale>),
    Function("lMath_Vec3GetDistance", Wrap<lMath_Vec3GetDistance>),
    Function("lMath_Vec3Rotate", Wrap<lMath_Vec3Rotate>),
    OverFunction<lMath_Vec3RotateAxis>("lMath_Vec3Rotate"),
    Function("lMath_Vec3Normalize", Wrap<lMath_Vec3Normalize>),
    Function("lMath_AngleVectors", Wrap<lMath_AngleVectors>),
    Function("lMath_VectorToAngles", Wrap<lMath_VectorToAngles>),
    Function("lMath_AngleBetweenVectors", Wrap<lMath_AngleBetweenVectors>),
    Function("lMath_QuatIsEqual", Wrap<lMath_QuatIsEqual>),
    Function("lMath_QuatAdd", Wrap<lMath_QuatAdd>),
    Function("lMath_QuatSubtract", Wrap<lMath_QuatSubtract>),
    Function("lMath_QuatMultiply", Wrap<lMath_QuatMultiply>),
    Function("lMath_QuatScale", Wrap<lMath_QuatScale>),
    Function("lMath_QuatCopy", Wrap<lMath_QuatCopy>),
    Function("lMath_QuatMultiplyVector", Wrap<lMath_QuatMultiplyVector>),
    Function("lMath_QuatCosAngleBetween", Wrap<lMath_QuatCosAngleBetween>),
    Function("lMath_QuatAngleBetween", Wrap<lMath_QuatAngleBetween>),
    Function("lMath_QuatSlerp", Wrap<lMath_QuatSlerp>),

    Class("vector2", "", Collect<ReleaseDelete<vector2>>),
    Variable("x", GetComponent<0>, SetComponent<0>),
    Variable("y", GetComponent<1>, SetComponent<1>),
    Function("new", Static<New<vector2>>),
    OverStatic<vector2, New<vector2, float, float>>("new"),
    OverStatic<vector2, New<vector2, const vector2&>>("new"),
    OverStatic<vector2, NewVector2FromNumber>("new"),
    Function("delete", Delete<vector2, ReleaseDelete<vector2>>),
    Function("set", Method<MemberOf<void(float, float)>(&vector2::set)>),
    Function("zero", Method<&vector2::zero>),
    Function("len", Method<&vector2::len>),
    Function("set_length", Method<&vector2::set_length>),
    Function("normalise", Method<&vector2::normalise>),
    Function("isequal", Method<&vector2::isequal>),
    EndClass(),

    Class("vector3", "", Collect<ReleaseDelete<vector3>>),
    Variable("x", GetComponent<0>, SetComponent<0>),
    Variable("y", GetComponent<1>, SetComponent<1>),
    Variable("z", GetComponent<2>, SetComponent<2>),
    Function("new", Static<New<vector3>>),
    OverStatic<vector3, New<vector3, float, float, float>>("new"),
    OverStatic<vector3, New<vector3, const vector3&>>("new"),
    OverStatic<vector3, NewVector3FromNumber>("new"),
    Function("delete", Delete<vector3, ReleaseDelete<vector3>>),
    Function("set", Method<MemberOf<void(float, float, float)>(&vector3::set)>),
    OverMethod<MemberOf<void(const vector3&)>(&vector3::set)>("set"),
    Function("zero", Method<&vector3::zero>),
    Function("len", Method<&vector3::len>),
    Function("len_squared", Method<&vector3::len_squared>),
    Function("set_length", Method<&vector3::set_length>),
    Function("normalize", Method<MemberOf<void()>(&vector3::normalize)>),
    OverMethod<MemberOf<void(float)>(&vector3::normalize)>("normalize"),
    Function("midPoint", Method<&vector3::midPoint>),
    Function("isequal", Method<&vector3::isequal>),
    Function("is_zero", Method<&vector3::is_zero>),
    Function("rotate", Method<&vector3::rotate>),
    Function("rotateX", Method<&vector3::rotateX>),
    Function("rotateY", Method<&vector3::rotateY>),
    Function("rotateZ", Method<&vector3::rotateZ>),
    Function("perpendicular", Method<&vector3::perpendicular>),
    EndClass(),

    Class("vector4", "", Collect<ReleaseDelete<vector4>>),
    Variable("x", GetComponent<0>, SetComponent<0>),
    Variable("y", GetComponent<1>, SetComponent<1>),
    Variable("z", GetComponent<2>, SetComponent<2>),
    Variable("w", GetComponent<3>, SetComponent<3>),
    Function("new", Static<New<vector4>>),
    OverStatic<vector4, New<vector4, float, float, float, float>>("new"),
    OverStatic<vector4, New<vector4, const vector4&>>("new"),
    OverStatic<vector4, NewVector4FromNumber>("new"),
    Function("delete", Delete<vector4, ReleaseDelete<vector4>>),
    Function("set", Method<&vector4::set>),
    Function("zero", Method<&vector4::zero>),
    Function("len", Method<&vector4::len>),
    Function("normalise", Method<&vector4::normalise>),
    Function("isequal", Method<&vector4::isequal>),
    EndClass(),

    Class("quaternion", "", Collect<ReleaseDelete<quaternion>>),
    Variable("w", GetComponent<0>, SetComponent<0>),
    Variable("x", GetComponent<1>, SetComponent<1>),
    Variable("y", GetComponent<2>, SetComponent<2>),
    Variable("z", GetComponent<3>, SetComponent<3>),
    Function("new", Static<NewQuaternion>),
    OverStatic<quaternion, New<quaternion, const quaternion&>>("new"),
    OverStatic<quaternion, New<quaternion>>("new"),
    Function("delete", Delete<quaternion, ReleaseDelete<quaternion>>),
    Function("Set", Method<&quaternion::Set>),
    Function("FromAngleAxis", Method<&quaternion::FromAngleAxis>),
    Function("ToAngleAxis", Method<&quaternion::ToAngleAxis>),
    Function("FromAxes", Method<QuatFromAxesArray>),
    OverMethod<MemberOf<void(const vector3&, const vector3&, const vector3&)>(
        &quaternion::FromAxes)>("FromAxes"),
    Function("ToAxes", Method<QuatToAxesArray>),
    OverMethod<MemberOf<void(vector3&, vector3&, vector3&) const>(&quaternion::ToAxes)>("ToAxes"),
    Function("ToYawPitchRoll", Method<QuatToYawPitchRoll>),
    Function("GetRotationTo", Method<&quaternion::GetRotationTo>),
    Function("SetRotateAxisAngle", Method<&quaternion::SetRotateAxisAngle>),
    Function("SetRotateX", Method<&quaternion::SetRotateX>),
    Function("SetRotateY", Method<&quaternion::SetRotateY>),
    Function("SetRotateZ", Method<&quaternion::SetRotateZ>),
    Function("SetRotateXYZ", Method<&quaternion::SetRotateXYZ>),
    Function("Dot", Method<&quaternion::Dot>),
    Function("Norm", Method<&quaternion::Norm>),
    Function("Normalize", Method<&quaternion::Normalize>),
    Function("Scale", Method<&quaternion::Scale>),
    Function("Magnitude", Method<&quaternion::Magnitude>),
    Function("Inverse", Method<&quaternion::Inverse>),
    Function("UnitInverse", Method<&quaternion::UnitInverse>),
    Function("Exp", Method<&quaternion::Exp>),
    Function("Log", Method<&quaternion::Log>),
    Function("Slerp", Static<&quaternion::Slerp>),
    Function("SlerpExtraSpins", Static<&quaternion::SlerpExtraSpins>),
    Function("Intermediate", Static<&quaternion::Intermediate>),
    Function("Squad", Static<&quaternion::Squad>),
    EndClass(),
};

// The counts are taken from the arrays, so a new type or row needs no number changed here.
const Package g_MathPackage = {"Math",     s_mathTypes,         CountOf(s_mathTypes),
                               s_mathRows, CountOf(s_mathRows), false};

int OpenMathPackage(lua_State* L)
{
    // The tables above hold all that this package registers, so there is nothing to prepare before
    // the call.
    return OpenPackage(L, g_MathPackage);
}
