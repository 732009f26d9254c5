// The link queue and the bad-URL list.
#include "Quovane.h"

void Quovane::connectLinksPage() {}
void Quovane::Command1_Click() {}
void Quovane::Command11_Click() {}
void Quovane::Command5_Click() {}
void Quovane::Text2_KeyDown(int, Qt::KeyboardModifiers) {}
void Quovane::Command6_Click() {}
void Quovane::Command9_Click() {}
void Quovane::Command12_Click() {}
void Quovane::Command13_Click() {}
void Quovane::Command14_Click() {}
void Quovane::Command15_Click() {}
void Quovane::Command16_Click() {}
void Quovane::Command17_Click() {}
void Quovane::ResetQueue() {}
void Quovane::QueueUrl(const QString &) {}
