// The report's cell editor and exports.
#include "Quovane.h"

void Quovane::connectReportTools() {}
void Quovane::Command7_Click() {}
void Quovane::Command8_Click() {}
