; Names and helpers of the KELVO Import App's setup and uninstaller.

!define APP_NAME "KELVO Import App"
!define PUBLISHER "KELVOimport-Projekt"
!define PROGRAM_FILE "KELVOimport.exe"
!define LIBRARY_FILE "KelvoEdaUtils.dll"
!define UNINSTALLER_FILE "Deinstallieren.exe"
; The program's site check (KELVOimport.exe /pruefen) and its report beside it.
!define SITE_CHECK_REPORT "KELVOimport-Systempruefung.txt"
; The program's source in the Windows event log.
!define EVENT_SOURCE_KEY "SYSTEM\CurrentControlSet\Services\EventLog\Application\KELVOimport"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KELVOimport"
; The value of the uninstall entry that records the groups with Modify in the
; program folder (their SIDs, ";" between them), for the next upgrade.
!define GROUPS_VALUE "Gruppen"
; The setup's helper for the folder's access list (setup/FolderAccess.cpp),
; run from the plug-in folder; its exit codes are the setup's.
!define FOLDER_ACCESS "FolderAccess.exe"
!define APP_ICON "${__FILEDIR__}/../app/KELVOimport.ico"
; The program's main window class (app/WindowTexts.h, kMainWindowClass).
!define MAIN_WINDOW_CLASS "TForm6"
; How long a running copy may take to end after it was asked to close.
!define CLOSE_WAIT_MS 15000

!define CLSID_ShellLink "{00021401-0000-0000-C000-000000000046}"
!define IID_IShellLinkW "{000214F9-0000-0000-C000-000000000046}"
!define IID_IPersistFile "{0000010B-0000-0000-C000-000000000046}"

Var WasRunning  ; 1 once a running copy was closed

; Functions for setup ("") and for the uninstaller ("un."): NSIS keeps the two
; apart, so each gets its own copy.
!macro RUNNING_COPY_FUNCTIONS un

; The full form of a path ("C:\a\\b" -> "C:\a\b"), without asking whether it exists.
; Stack: path -> full path.
Function ${un}FullPath
  Exch $0
  Push $1
  System::Call 'kernel32::GetFullPathNameW(w r0, i ${NSIS_MAX_STRLEN}, w .r1, p 0) i .s'
  Exch $2
  ${If} $2 > 0
    StrCpy $0 $1
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The process id and main window of a KELVO Import App running from $INSTDIR:
; the program runs once per program folder, its main window has the class
; MAIN_WINDOW_CLASS (hidden while in the notification area), and its process
; image tells the folder. Returns the id in $R9 (0 when none runs), the window in $R8.
Function ${un}FindRunningCopy
  Push $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push "$INSTDIR\${PROGRAM_FILE}"
  Call ${un}FullPath
  Pop $4
  StrCpy $R9 0
  StrCpy $R8 0
  StrCpy $0 0
  ${Do}
    System::Call 'user32::FindWindowExW(p 0, p r0, w "${MAIN_WINDOW_CLASS}", p 0) p .r0'
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    ; PROCESS_QUERY_LIMITED_INFORMATION
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r1) p .r2'
    ${If} $2 <> 0
      System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN}) i .s'
      System::Call 'kernel32::CloseHandle(p r2)'
      Pop $2
      ${If} $2 <> 0
      ${AndIf} $3 == $4
        StrCpy $R9 $1
        StrCpy $R8 $0
        ${Break}
      ${EndIf}
    ${EndIf}
  ${Loop}
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Asks a KELVO Import App running from $INSTDIR to close (its window closes
; as the operator's "Beenden" does) and waits for it to end. The error flag is
; set when one still runs: the user declined, or it did not end.
Function ${un}CloseRunningCopy
  Push $0
  Push $1
  Call ${un}FindRunningCopy
  ${If} $R9 <> 0
    MessageBox MB_OKCANCEL|MB_ICONEXCLAMATION "Die ${APP_NAME} läuft gerade aus $\"$INSTDIR$\".$\r$\n$\r$\nSie wird jetzt beendet; die Überwachung des Scan-Ordners ist so lange unterbrochen. Einstellungen, Protokoll und Autostart bleiben erhalten." /SD IDOK IDOK close
    SetErrors
    Goto done
  close:
    ${Do}
      ; SYNCHRONIZE
      System::Call 'kernel32::OpenProcess(i 0x100000, i 0, i R9) p .r0'
      System::Call 'user32::PostMessageW(p R8, i ${WM_CLOSE}, p 0, p 0)'
      ${If} $0 <> 0
        System::Call 'kernel32::WaitForSingleObject(p r0, i ${CLOSE_WAIT_MS}) i .r1'
        System::Call 'kernel32::CloseHandle(p r0)'
      ${EndIf}
      Call ${un}FindRunningCopy
      ${If} $R9 = 0
        StrCpy $WasRunning 1
        DetailPrint "Die laufende ${APP_NAME} wurde beendet."
        ${Break}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP "Die ${APP_NAME} in $\"$INSTDIR$\" konnte nicht beendet werden.$\r$\n$\r$\nBitte beenden Sie sie selbst (Rechtsklick auf ihr Symbol im Infobereich, $\"Beenden$\") und klicken Sie dann auf $\"Wiederholen$\"." /SD IDCANCEL IDRETRY +3
      SetErrors
      ${Break}
    ${Loop}
  ${EndIf}
done:
  Pop $1
  Pop $0
FunctionEnd

!macroend

; The Program Files folder (32- or 64-bit) that a path lies in or under, empty
; when none. Junctions (C:\Programme on German Windows) and short names are
; resolved through the path's nearest existing folder.
; Stack: path -> Program Files folder or "".
!macro CHECK_PROGRAM_FILES folder
  ${If} $2 == ""
  ${AndIf} ${folder} != ""
    Push $0
    Push $1
    Push ${folder}
    Call IsUnderFolder
    Pop $2
  ${EndIf}
!macroend

Function IsUnderProgramFiles
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $0
  Call FullPath
  Pop $0
  ; The nearest folder that exists, in its final form.
  StrCpy $1 $0
  ${DoUntil} ${FileExists} "$1\*.*"
    ${GetParent} $1 $1
    ${If} $1 == ""
      ${Break}
    ${EndIf}
  ${Loop}
  ${If} $1 != ""
    Push $1
    Call FinalPath
    Pop $1
  ${EndIf}
  ; Both Program Files folders, as NSIS and as the environment name them (a
  ; 64-bit setup sees no 32-bit folder in $PROGRAMFILES32).
  StrCpy $2 ""
  !insertmacro CHECK_PROGRAM_FILES $PROGRAMFILES32
  !insertmacro CHECK_PROGRAM_FILES $PROGRAMFILES64
  ReadEnvStr $3 "ProgramFiles"
  !insertmacro CHECK_PROGRAM_FILES $3
  ReadEnvStr $3 "ProgramFiles(x86)"
  !insertmacro CHECK_PROGRAM_FILES $3
  ReadEnvStr $3 "ProgramW6432"
  !insertmacro CHECK_PROGRAM_FILES $3
  StrCpy $0 $2
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Stack: full path, its nearest existing folder in final form, folder -> folder
; when the path lies in or under it, else "". Compared as text as well, for
; when the folders cannot be opened.
Function IsUnderFolder
  Exch $2  ; folder
  Exch
  Exch $1  ; nearest existing folder
  Exch 2
  Exch $0  ; full path
  Push $3
  Push $4
  Push $2
  Call FinalPath
  Pop $3
  Push $0
  Push $2
  Call IsSameOrBelow
  Pop $4
  ${If} $4 == ""
  ${AndIf} $1 != ""
    Push $1
    Push $3
    Call IsSameOrBelow
    Pop $4
  ${EndIf}
  ${If} $4 == ""
    StrCpy $2 ""
  ${EndIf}
  Pop $4
  Pop $3
  Pop $0
  Exch
  Pop $1
  Exch $2
FunctionEnd

; Stack: path, folder -> folder when the path is that folder or lies below it
; (letter case ignored), else "".
Function IsSameOrBelow
  Exch $1  ; folder
  Exch
  Exch $0  ; path
  Push $2
  Push $3
  StrLen $2 $1
  StrCpy $3 $0 $2
  ${If} $1 == ""
  ${OrIf} $3 != $1
    StrCpy $1 ""
  ${Else}
    StrCpy $3 $0 1 $2
    ${If} $3 != ""
    ${AndIf} $3 != "\"
      StrCpy $1 ""
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $0
  Exch $1
FunctionEnd

; The final form of an existing folder's path (junctions and short names
; resolved), or the path unchanged when it cannot be opened.
; Stack: path -> path.
Function FinalPath
  Exch $0
  Push $1
  Push $2
  Push $3
  ; FILE_SHARE_READ|WRITE|DELETE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS (folders)
  System::Call 'kernel32::CreateFileW(w r0, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r1'
  ${If} $1 <> -1
  ${AndIf} $1 <> 0
    System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r2, i ${NSIS_MAX_STRLEN}, i 0) i .r3'
    System::Call 'kernel32::CloseHandle(p r1)'
    ${If} $3 > 0
    ${AndIf} $3 < ${NSIS_MAX_STRLEN}
      ; "\\?\C:\..." becomes "C:\..."; other forms (a share) stay as they were.
      StrCpy $1 $2 4
      StrCpy $3 $2 1 5
      ${If} $1 == "\\?\"
      ${AndIf} $3 == ":"
        StrCpy $0 $2 "" 4
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The target path of a shortcut file, empty when it cannot be read.
; Stack: shortcut file -> target path.
Function un.ShortcutTarget
  Exch $0
  Push $1  ; IShellLinkW
  Push $2  ; IPersistFile
  Push $3  ; the target
  Push $4  ; result of the last call
  StrCpy $3 ""
  ; CLSCTX_INPROC_SERVER
  System::Call 'ole32::CoCreateInstance(g "${CLSID_ShellLink}", p 0, i 1, g "${IID_IShellLinkW}", *p .r1) i .r4'
  ${If} $4 = 0
    ; IUnknown::QueryInterface
    System::Call '$1->0(g "${IID_IPersistFile}", *p .r2) i .r4'
    ${If} $4 = 0
      ; IPersistFile::Load, then IShellLinkW::GetPath
      System::Call '$2->5(w r0, i 0) i .r4'
      ${If} $4 = 0
        System::Call '$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0) i .r4'
        ${If} $4 <> 0
          StrCpy $3 ""
        ${EndIf}
      ${EndIf}
      System::Call '$2->2()'
    ${EndIf}
    System::Call '$1->2()'
  ${EndIf}
  StrCpy $0 $3
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
