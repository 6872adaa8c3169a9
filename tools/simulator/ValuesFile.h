#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

class IniFile;

// What the values files of every simulated meter share.

// An integer of a values file or a command: decimal, 0x or $ hexadecimal, from INT32_MIN to
// UINT32_MAX.
bool ParseValuesInteger(const QString &text, int64_t &value);

// [Statistics] PAGE=hex bytes: statistics pages that replace the generated ones, each filled up
// with zeros to a whole page. Raises EToolError for a key that is no page.
QHash<int, QByteArray> ReadStatisticsPages(const IniFile &ini, const QString &path);
