// The report grid and its open-in-browser button.
#include "Quovane.h"

void Quovane::connectReportPage() {}
void Quovane::Command10_Click() {}
void Quovane::MSHFlexGrid1_MouseMove(Qt::MouseButtons, Qt::KeyboardModifiers, double, double) {}
void Quovane::Command4_Click() {}
