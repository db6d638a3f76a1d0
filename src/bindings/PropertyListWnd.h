// The property list window binding: a property object (CObjectProperties) shown in a
// property list control and the user's edits copied back. One head item per category,
// in the order categories are first met; one sub item per property, named and labelled
// by the property's name, of the item type the property's type gives (a PROPERTY_NOSET
// property shows its value as read-only text). The Core package publishes the three
// functions; the Client and Editor packages reuse them under their own names. Each does
// nothing when either argument is null.
#pragma once

#include "bindings/Binding.h"
#include "ui/PropertyList.h"

class CObjectProperties;

TNH_BIND_TYPE(CPropertyList, "CPropertyList");
TNH_BIND_TYPE(CPropertyListSubItem, "CPropertyListSubItem");

// Empties the list and builds it from the properties.
void lCore_FillPropertyListWnd(CPropertyList* list, CObjectProperties* properties);
// Sets the values of the sub items that exist; adds and removes nothing.
void lCore_UpdatePropertyListWnd(CPropertyList* list, CObjectProperties* properties);
// Writes the sub items' values into the properties that are not PROPERTY_NOSET.
void lCore_UpdateObjProperties(CPropertyList* list, CObjectProperties* properties);
