// The settings page.
#include "Quovane.h"

void Quovane::connectSettingsPage() {}
void Quovane::Command18_Click() {}
void Quovane::Command19_Click() {}
