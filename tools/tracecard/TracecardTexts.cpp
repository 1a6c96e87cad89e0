/*
 * Holds the dialog's built-in English captions as id and text pairs and loads them into a string
 * resource. The dialog clears its strings, loads these, then loads the chosen language and looks
 * captions up by id.
 */
#include "tools/tracecard/TracecardTexts.h"

#include <iterator>

#include "settings/EnglishTable.h"

// The dialog reads 20111 to 20114 as consecutive list entries, and the entry's position gives the
// stored fibre type: entry 1 is 652, entry 3 is 655. Reordering them would store wrong types. The
// %s in 20000 takes the trace name.
const TStringResourceItem kTracecardTexts[] = {
    {20000, "Information - [%s]"},
    {20100, "General"},
    {20101, "Cable ID:"},
    {20102, "Fiber ID:"},
    {20103, "Nominal Wavelength:"},
    {20104, "Originating Location:"},
    {20105, "Terminating Location:"},
    {20106, "Cable Code:"},
    {20107, "Condition:"},
    {20108, "User Offset:"},
    {20109, "Operator:"},
    {20110, "Fiber Type:"},
    {20111, "[G.651] Multi-mode"},
    {20112, "[G.652] Conventional SMF"},
    {20113, "[G.653] Dispersion Shifted SMF"},
    {20114, "[G.655] Non-Zero Dispersion Shifted SMF"},
    {20200, "Supplier Parameters"},
    {20201, "Supplier Name:"},
    {20202, "OTDR Mainframe ID:"},
    {20203, "OTDR Mainframe S/N:"},
    {20204, "Optical Module ID:"},
    {20205, "Optical Module S/N:"},
    {20206, "Software Revision:"},
    {20207, "Other:"},
    {20300, "Measure Parameters"},
    {20301, "Date/Time:"},
    {20302, "Actual Wavelength:"},
    {20304, "Backscatter Coefficient:"},
    {20305, "Trace Type:"},
    {20400, "Analysis Parameters"},
};
// Counted here because the header declares the array without a size.
const int kTracecardTextCount = static_cast<int>(std::size(kTracecardTexts));

// An & marks the letter that, as a shortcut, leads from the label to its edit box.
const TStringResourceItem kTracecardCommonTexts[] = {
    {1008, "Copy"},
    {1009, "Paste"},
    {2012, "nm"},
    {26001, "Measurement parameters"},
    {26003, "Refractive &index - n:"},
    {26004, "&Distance range - Lmax:"},
    {26005, "Section &begin - L1:"},
    {26006, "Section &end - L2:"},
    {26007, "&Resolution - dL:"},
    {26008, "&Pulse width - Tp:"},
    {26101, "Number of &averaging - 4096*Nav:"},
    {26102, "Average time:"},
    {26111, "Trace refresh time:"},
    {26201, "High resolution"},
    {26202, "Low laser power"},
    {26206, "Parameters were selected automaticaly"},
};
const int kTracecardCommonTextCount = static_cast<int>(std::size(kTracecardCommonTexts));

void LoadTracecardTexts(TStringResource& strings) {
  LoadBuiltInTexts(strings);
  strings.LoadFromArray(kTracecardCommonTexts, kTracecardCommonTextCount);
  strings.LoadFromArray(kTracecardTexts, kTracecardTextCount);
}
