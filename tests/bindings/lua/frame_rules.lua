-- The rules every package shares, shown through the Math package's classes and functions:
-- conversions, absent and extra arguments, overload chains, out arguments, struct
-- results, new and delete, member variables, the tolua table and the operator errors.

-- Numbers: strings that read as numbers convert, anything else gives 0; an explicit nil
-- is present and converts to 0.
local v = owned(vector3:new("1", "2.5", 3))
assert(v.x == 1 and v.y == 2.5 and v.z == 3, "numeric strings")
v:set(nil, 7, nil)
assert(v.x == 0 and v.y == 7 and v.z == 0, "explicit nil is 0")
v:set(4)
assert(v.x == 4 and v.y == 0 and v.z == 0, "absent arguments are 0")
v:set(1, 2, 3, 4, 5)
assert(v.x == 1 and v.y == 2 and v.z == 3, "extra arguments are ignored")
v:set({}, "x", true)
assert(v.x == 0 and v.y == 0 and v.z == 0, "values that are not numbers give 0")

-- Overload chains: the last registration answers first and hands on what it does not
-- match; a trailing extra argument fails every later signature.
local n = owned(vector3:new(6, 8, 0))
n:normalize(5)
assert(near(n.x, 1.2) and near(n.y, 1.6), "normalize 2 divides by the given length")
n:set(6, 8, 0)
n:normalize(5, 1)
assert(near(n.x, 0.6) and near(n.y, 0.8), "an extra argument falls back to normalize 1")
local src = owned(vector3:new(9, 8, 7))
n:set(src)
assert(n.x == 9 and n.y == 8 and n.z == 7, "set 2 copies a vector")
local zero = owned(vector3:new("a", 2, 3))
assert(zero.x == 0 and zero.y == 0 and zero.z == 0, "new falls back to new 1")

-- Out arguments: the number is pushed after the result.
local w, number = owned(vector2:new(3))
assert(w.x == 3 and w.y == 0 and number == 3, "new 4 of vector2")
local q = owned(quaternion:new())
q:SetRotateY(math.pi / 2)
local yaw, pitch, roll = q:ToYawPitchRoll(0, 0, 0, true)
assert(near(yaw, 90, 1e-3) and near(pitch, 0, 1e-3) and near(roll, 0, 1e-3), "degrees")
local yawRad = q:ToYawPitchRoll(0, 0, 0, nil)
assert(near(yawRad, math.pi / 2, 1e-3), "nil is false: radians")
local angle = q:FromAngleAxis(1.5, owned(vector3:new(0, 0, 1)))
assert(angle == 1.5, "FromAngleAxis returns the angle")
local axis = owned(vector3:new())
local back = q:ToAngleAxis(123, axis)
assert(near(back, 1.5) and near(axis.z, 1), "ToAngleAxis writes the axis, returns the angle")

-- Defaults other than 0.
local d = owned(quaternion:new(0.5))
assert(d.w == 0.5 and d.x == 0 and d.y == 0 and d.z == 0, "quaternion new 1 with defaults")
local id = owned(quaternion:new())
assert(id.w == 1 and id.x == 0, "quaternion new 3 is the identity")

-- Objects: nil, light and foreign user data, objects of another class and deleted
-- objects all give null; the engine function then does nothing.
local a, b = owned(vector3:new(1, 2, 3)), owned(vector3:new(4, 5, 6))
assert(lMath_Vec3DotProduct(a, b) == 32)
assert(lMath_Vec3DotProduct(a, nil) == 0)
assert(lMath_Vec3DotProduct(lightud(), b) == 0)
assert(lMath_Vec3DotProduct(io.stdout, b) == 0)
assert(lMath_Vec3DotProduct(owned(vector2:new(1, 1)), b) == 0)
assert(lMath_AngleBetweenVectors(a, nil) == -1)
local target = owned(vector3:new(7, 7, 7))
lMath_Vec3Copy(lightud(), target)
assert(target.x == 7, "a light user data is no vector")
-- A method on a null object calls nothing and returns nothing.
assert(vector3.len(owned(vector2:new(3, 4))) == nil)
assert(vector3.len(nil) == nil)
assert(vector3.len(vector3) == nil)
assert(a:isequal(nil, 1) == nil, "an object passed by reference must exist")

-- Member variables: read and written as fields; one getter per position.
local quat = owned(quaternion:new(1, 2, 3, 4))
assert(quat.w == 1 and quat.x == 2 and quat.z == 4)
quat.w = "5"
assert(quat.w == 5, "a member converts like an argument")

-- Struct results belong to the script and are collected; new objects are not.
collectgarbage()
local owned = collectorcount()
local m = a:midPoint(b)
assert(m.x == 2.5 and m.y == 3.5 and m.z == 4.5)
assert(collectorcount() == owned + 1, "a struct result is under collection")
m = nil
collectgarbage()
assert(collectorcount() == owned, "a dropped struct result is freed")
kept = vector3:new(1, 1, 1)
assert(collectorcount() == owned, "new is not under collection")
collectgarbage()
assert(kept.x == 1, "an object made by new outlives collections")
assert(tolua.takeownership(kept) == true)
assert(collectorcount() == owned + 1)
assert(tolua.releaseownership(kept) == true)
assert(tolua.releaseownership(kept) == false)
kept:delete()

-- delete of a collected object frees it once; its box then reads as null.
local s = a:midPoint(b)
s:delete()
collectgarbage()
assert(collectorcount() == owned, "delete takes the object out of collection")
assert(s.x == nil and s:len() == nil, "a deleted object reads as null")
s:delete()

-- The tolua table.
assert(tolua.type(a) == "vector3")
-- cast reaches only the object's own class and its bases (test_binding_frame.cpp).
assert(tolua.cast(a, "vector3") == a and tolua.cast(a, "vector2") == nil)
assert(tolua.cast(nil, "vector2") == nil)

-- Tags: each type's metatable has its own number.
local tag3, tag2 = getmetatable(a).tag, getmetatable(w).tag
assert(type(tag3) == "number" and type(tag2) == "number" and tag3 ~= tag2)

-- Operators: none is registered, so each raises the one error; identity is true and
-- other classes or types compare false.
local text = "Attempt to perform operation on an invalid operand"
expect_error(function() return a + b end, text)
expect_error(function() return a - b end, text)
expect_error(function() return a * 2 end, text)
expect_error(function() return a / b end, text)
expect_error(function() return a < b end, text)
expect_error(function() return a <= b end, text)
expect_error(function() return a == b end, text)
assert(a == a)
assert(not (a == nil))
assert(not (a == w))
assert(not (a == 1))
