// The parse loop.
#include "Quovane.h"

void Quovane::Command3_Click() {}
void Quovane::Toggle() {}
void Quovane::MainLoop() {}
