// The control skin over Qt: a proxy style on the whole application. Qt code only.
#pragma once

// Style 1, 2 or 3 gives every widget of the application, now and later, the skin of that
// style; any other number restores the application's own style.
void apply_skin(int style);

// A window whose dynamic property of this name is true keeps the unskinned look.
inline constexpr char kUnskinnedProperty[] = "tavroUnskinned";
