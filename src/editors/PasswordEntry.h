#pragma once

class QLineEdit;

// A password entry: at most maxLength characters, each shown as "*" whatever the platform's mask is.
void SetupPasswordEntry(QLineEdit &entry, int maxLength = 8);
