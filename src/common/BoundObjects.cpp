#include "common/BoundObjects.h"

BoundObjectForgetter g_BoundObjectForgetter = nullptr;

void SetBoundObjectForgetter(BoundObjectForgetter forgetter)
{
    g_BoundObjectForgetter = forgetter;
}
