// The browse page: address box and its history, the browser's buttons and events.
#include "Quovane.h"

void Quovane::connectBrowsePage() {}
void Quovane::Combo1_Click() {}
void Quovane::Combo1_KeyDown(int, Qt::KeyboardModifiers) {}
void Quovane::Command2_Click() {}
void Quovane::Timer1_Timer() {}
void Quovane::additems() {}
void Quovane::getitems() {}
