// The engine types the WorldObject and Misc packages hand to scripts as objects, each
// with its script name (the math types are in BoundTypes.h).
#pragma once

#include "bindings/BoundTypes.h"
#include "common/Ipol.h"
#include "common/List.h"
#include "common/ObjectStates.h"
#include "common/StoreBuffer.h"
#include "common/String.h"
#include "shared/color4.h"
#include "world/ObjectProperties.h"

TNH_BIND_TYPE(color4, "color4");
TNH_BIND_TYPE(CObjectProperties, "CObjectProperties");
TNH_BIND_TYPE(CPropertyEnum, "CPropertyEnum");
TNH_BIND_TYPE(CNode, "CNode");
TNH_BIND_TYPE(CList, "CList");
TNH_BIND_TYPE(CStrNode, "CStrNode");
TNH_BIND_TYPE(CStrList, "CStrList");
TNH_BIND_TYPE(String, "String");
TNH_BIND_TYPE(CObjectStates, "CObjectStates");
TNH_BIND_TYPE(CStoreBuffer, "CStoreBuffer");
