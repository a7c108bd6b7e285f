// Resource and control ids of KELVOimport. The control ids are stable: the UI
// test driver finds the controls of the main window by them (GetDlgItem).
#pragma once

// Resources
#define IDI_APPICON 1

// Main window TForm6: header band and pages
#define IDC_PNLTOOLBAR 1000

// Import page tabImport
#define IDC_BUTTON4 1001     // "Dienst starten" / "Dienst stoppen"
#define IDC_STATUSRECT 1002  // service state bar, red or green
#define IDC_LOGMEMO 1003     // activity view
#define IDC_BUTTON3 1004     // "Einstellungen"
#define IDC_PDFSSIGNED 1005  // pending list, outside the visible area

// Settings page tabEinst
#define IDC_PANEL2 1100
#define IDC_LABEL1 1101  // "Überwachungspfad"
#define IDC_UNSIGNPFAD 1102
#define IDC_UNSIGNPFAD_BROWSE 1103
#define IDC_CHECKBOX1 1104
#define IDC_CHECKBOX3 1105
#define IDC_CHECKBOX4 1106
#define IDC_BUTTON2 1107  // "OK"

// Tray menu PopupMenu1
#define IDM_SERVERANZEIGEN1 2001
#define IDM_BEENDEN1 2002

// Timer2, the service timer
#define IDT_TIMER2 1
