#pragma once

#include "ToolKind.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// Small stateless routines shared by the windows: the meter's packed BCD clock words, datalogger
// time stamps, bit strings, flow and volume unit conversions and the version text.

struct TClockTime
{
    int32_t Seconds = 0;
    int32_t Minutes = 0;
    int32_t Hours = 0;
};

struct TClockDate
{
    uint16_t Day = 0;
    uint16_t Month = 0;
    uint16_t Year = 0;
};

uint8_t ToBcd(int value);
int FromBcd(uint8_t bcd);

uint32_t PackTime(const TClockTime &time);
TClockTime UnpackTime(uint32_t packed);
uint32_t PackDate(const TClockDate &date);
TClockDate UnpackDate(uint32_t packed);

// A date-time value counts days since 1899-12-30, the time of day as fraction; 0 means invalid.
// The count goes on through the epoch: 29 December 1899 06:00 is -0.75.
double BcdStampToDateTime(uint32_t dateWord, uint32_t timeWord);
// "ERROR" for 0, otherwise the system's short date (time) format.
QString DateText(double dateTime);
QString TimeText(double dateTime);

QString BitString(uint32_t value, int bitCount);
QString BitString16(uint32_t value);
QString BitString32(uint32_t value);

// Base units: m3/h for flow, m3 for volume. Codes outside the tables give 0.
double FlowFromBase(uint8_t unitCode, double value);
double FlowToBase(uint8_t unitCode, double value);
double VolumeFromBase(uint8_t unitCode, double value);
double VolumeToBase(uint8_t unitCode, double value);

// Unit names by the codes the meter sends, and the real-time display lists.
extern const QStringList MeterFlowUnits;    // "UKG/min", "USG/min", "m3/h", "l/min", "l/s"
extern const QStringList MeterVolumeUnits;  // "UKG", "USG", "m3", "l"
extern const QStringList DisplayFlowUnits;  // "m3/h", "UKG/min", "USG/min", "l/min", "l/s"
extern const QStringList DisplayTotalUnits; // "m3", "UKG", "USG", "l"
extern const double DisplayFlowFactors[5];
extern const double DisplayTotalFactors[4];
// The static unit table of parameter nodes, codes 0..18.
extern const QStringList NodeUnitNames;

// The program version as four numbers joined by ".".
QString FileVersionText();

// A meter's firmware version as shown: "%2d.%0.2d" of (version div 100, version mod 100), so 2110
// gives "21.10" and 105 gives " 1.05".
QString FirmwareVersionText(int version);
// A meter's serial or unit number with at least digits digits, zero-padded.
QString SerialNumberText(int32_t serialNumber, int digits = 6);
