; The setup program of the KELVO Import App: a German, per-user NSIS installer.
;
; Built by setup/build-setup.sh (from setup/CMakeLists.txt):
;   makensis -INPUTCHARSET UTF8 -DTARGET=x86-unicode -DVERSION=<a.b.c> -DPAYLOAD=<folder> -DHELPER=<FolderAccess.exe> -DOUTFILE=<setup.exe> KELVOimport.nsi
; PAYLOAD holds what setup installs: KELVOimport.exe, error.mp3, LIESMICH.txt.
; HELPER gives the program folder its access list (setup/FolderAccess.cpp); it
; is not installed.
; Options: /S silent, /GRUPPE=<name or SID> a group that gets Modify in the
; program folder (terminal servers), /D=<folder> last.
; Exit codes of a silent run: 0 done, 3 folder under Program Files, 4 a running
; copy did not end, 5 the program files could not be written,
; 6 the group is unknown, 7 the folder's access list could not be set
; (NSIS: 1 cancelled).
;
; The program folder gets an access list of its own at every install and
; upgrade, before anything is written into it: protected (nothing inherited
; from the drive, whose root lets every authenticated user modify new
; folders), full control for the installing user, Administrators and SYSTEM,
; Modify for the group given now and for those recorded in the uninstall
; entry at earlier installs into the same folder.
;
; Setup owns only the program files it installs, its uninstaller, the
; Start-menu shortcut and its uninstall entry. Everything the program or the
; practice puts into the program folder (KelvoEdaUtils.dll, Temp and its
; contents, KELVOimport.ini, KELVOimport.log, the handoff document) and the
; watch folder are never installed, replaced or removed; the only exception is
; the uninstaller's explicit choice to remove settings and log.

!ifndef TARGET
  !define TARGET x86-unicode
!endif
Target ${TARGET}
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!macro REQUIRE_DEFINE name
  !ifndef ${name}
    !error "${name} must be given (-D${name}=...): see tools/make-dist.sh"
  !endif
!macroend
!insertmacro REQUIRE_DEFINE VERSION
!insertmacro REQUIRE_DEFINE PAYLOAD
!insertmacro REQUIRE_DEFINE OUTFILE
!insertmacro REQUIRE_DEFINE HELPER

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include TextFunc.nsh
!include nsDialogs.nsh
!include "Functions.nsh"

Name "${APP_NAME}"
OutFile "${OUTFILE}"
BrandingText "${APP_NAME} ${VERSION}"
; The usual folder; .onInit takes an installed copy's folder instead, /D=<folder> wins over both.
InstallDir "C:\KELVO\Import"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_ABORTWARNING

; --- Pages -------------------------------------------------------------------

!define MUI_WELCOMEPAGE_TEXT "Dieser Assistent installiert die ${APP_NAME} ${VERSION} oder aktualisiert eine bereits installierte.$\r$\n$\r$\nEinstellungen, Protokoll und Autostart einer installierten ${APP_NAME} bleiben erhalten. Eine laufende ${APP_NAME} wird vor dem Aktualisieren beendet.$\r$\n$\r$\nAdministratorrechte sind nicht nötig.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME

!define MUI_DIRECTORYPAGE_TEXT_TOP "Die ${APP_NAME} schreibt in ihren Programmordner ihre Einstellungen (KELVOimport.ini), ihr Protokoll (KELVOimport.log) und die Übergabedatei für das Archiv. Wählen Sie deshalb einen eigenen, beschreibbaren Ordner außerhalb von $\"Programme$\", zum Beispiel C:\KELVO\Import.$\r$\n$\r$\nDie Archivbibliothek KelvoEdaUtils.dll vom KELVO-Support gehört in denselben Ordner."
!define MUI_PAGE_HEADER_SUBTEXT "Wählen Sie den Programmordner der ${APP_NAME}."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY

Page custom AccessPage AccessPageLeave

!insertmacro MUI_PAGE_INSTFILES

; The user sees what was done before the last page.
!define MUI_FINISHPAGE_NOAUTOCLOSE
!define MUI_FINISHPAGE_TEXT "Die ${APP_NAME} ${VERSION} ist in $INSTDIR installiert.$\r$\n$\r$\nBeim ersten Start wählen Sie unter $\"Einstellungen$\" den Überwachungsordner. Die Anleitung LIESMICH.txt liegt im Programmordner."
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "${APP_NAME} starten"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
; The site check's report, ticked when the check found something to mend.
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\${SITE_CHECK_REPORT}"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Bericht der Systemprüfung anzeigen"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShow
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.OptionsPage un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

; --- Version resource of setup itself -----------------------------------------

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "${APP_NAME} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "OriginalFilename" "KELVOimport-${VERSION}-setup.exe"

; --- Shared by setup and uninstaller ---------------------------------------------

!insertmacro RUNNING_COPY_FUNCTIONS ""
!insertmacro RUNNING_COPY_FUNCTIONS "un."

; --- Setup -------------------------------------------------------------------------

; Sets the error flag and tells why when $INSTDIR lies under a Program Files folder.
Function RefuseProgramFiles
  Push $INSTDIR
  Call IsUnderProgramFiles
  Pop $0
  ${If} $0 != ""
    MessageBox MB_OK|MB_ICONSTOP "Der Ordner $\"$INSTDIR$\" liegt unter $\"$0$\".$\r$\n$\r$\nDie ${APP_NAME} schreibt in ihren Programmordner ihre Einstellungen, ihr Protokoll und die Übergabedatei für das Archiv. Unter $\"Programme$\" darf sie das ohne Administratorrechte nicht: Windows würde diese Dateien umleiten oder das Schreiben verweigern.$\r$\n$\r$\nBitte wählen Sie einen Ordner außerhalb von $\"Programme$\", zum Beispiel C:\KELVO\Import." /SD IDOK
    SetErrors
  ${EndIf}
FunctionEnd

; The maker's archive library belongs beside the program; without it the
; program does not start. Setup says so and lets the user go on.
Function WarnMissingLibrary
  ${IfNot} ${FileExists} "$INSTDIR\${LIBRARY_FILE}"
    MessageBox MB_YESNO|MB_ICONINFORMATION "In $\"$INSTDIR$\" liegt keine ${LIBRARY_FILE}.$\r$\n$\r$\nDie Archivbibliothek des Herstellers gehört in denselben Ordner wie das Programm; ohne sie startet die ${APP_NAME} nicht. Sie erhalten sie vom KELVO-Support und können sie auch nach der Installation in diesen Ordner kopieren.$\r$\n$\r$\nTrotzdem in diesen Ordner installieren?" /SD IDYES IDYES +2
    SetErrors
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  ClearErrors
  Call RefuseProgramFiles
  ${If} ${Errors}
    Abort
  ${EndIf}
  Call WarnMissingLibrary
  ${If} ${Errors}
    Abort
  ${EndIf}
FunctionEnd

; --- The program folder's access list -------------------------------------------

Var Group       ; the group given for Modify: /GRUPPE= or the access page's field
Var GroupSid    ; its SID, once resolved
Var GroupSids   ; the SIDs of all groups that got Modify, recorded in the uninstall entry
Var GroupField
Var SiteCheckResult ; the exit code of KELVOimport.exe /pruefen: 0 all holds

; The helper, into the plug-in folder once.
Function ExtractFolderAccess
  InitPluginsDir
  ${IfNot} ${FileExists} "$PLUGINSDIR\${FOLDER_ACCESS}"
    File "/oname=$PLUGINSDIR\${FOLDER_ACCESS}" "${HELPER}"
  ${EndIf}
FunctionEnd

; The groups recorded at earlier installs into $INSTDIR (their SIDs), "" when
; none or when the uninstall entry names another folder.
; Stack: -> SIDs.
Function RecordedGroups
  Push $0
  Push $1
  StrCpy $0 ""
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $1 != ""
    Push $1
    Call FullPath
    Pop $1
    Push $INSTDIR
    Call FullPath
    Pop $0
    ; Letter case ignored, as by the file system.
    ${If} $0 == $1
      ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "${GROUPS_VALUE}"
    ${Else}
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; $GroupSid from $Group (a name or a SID); an unknown group is refused with
; the reason. Stack: -> 0, or the exit code (6 unknown group, 7 no answer).
Function ResolveGroup
  Push $0
  Push $1
  StrCpy $GroupSid ""
  StrCpy $0 0
  ${If} $Group != ""
    Call ExtractFolderAccess
    nsExec::ExecToStack '"$PLUGINSDIR\${FOLDER_ACCESS}" resolve "$Group"'
    Pop $0
    Pop $1
    ${If} $0 == 0
      StrCpy $GroupSid $1
    ${ElseIf} $0 == 6
      MessageBox MB_OK|MB_ICONSTOP "Die Gruppe $\"$Group$\" ist auf diesem PC nicht bekannt oder keine Gruppe.$\r$\n$\r$\nGeben Sie den Namen einer Gruppe ein (zum Beispiel PRAXIS\KELVO-Benutzer oder Remotedesktopbenutzer) oder ihre SID (S-1-5-...), oder lassen Sie das Feld leer." /SD IDOK
      DetailPrint "Unbekannte Gruppe: $Group"
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "Die Gruppe $\"$Group$\" konnte nicht geprüft werden ($0 $1)." /SD IDOK
      DetailPrint "Gruppe nicht geprüft: $Group ($0 $1)"
      StrCpy $0 7
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; Gives $INSTDIR its access list (a new folder is made with it, so that no
; other account can put anything into it first): Modify for $GroupSid and the
; groups recorded for this folder, whose SIDs go to $GroupSids.
; Stack: -> 0, or the exit code (6 a recorded group is no SID, 7 not set) after telling why.
Function ProtectFolder
  Push $0
  Push $1
  Push $2
  Call ExtractFolderAccess
  ${GetParent} $INSTDIR $0
  CreateDirectory $0
  ; A separator before the closing quote would escape it.
  StrCpy $2 $INSTDIR "" -1
  StrCpy $0 $INSTDIR
  ${If} $2 == "\"
    StrCpy $0 $INSTDIR -1
  ${EndIf}
  Call RecordedGroups
  Pop $2
  nsExec::ExecToStack '"$PLUGINSDIR\${FOLDER_ACCESS}" protect "$0" "$2;$GroupSid"'
  Pop $0
  Pop $1
  ${If} $0 == 0
    StrCpy $GroupSids $1
    ${If} $1 == ""
      DetailPrint "Zugriffsrechte gesetzt: nur Sie, die Administratoren und das System."
    ${Else}
      DetailPrint "Zugriffsrechte gesetzt; $\"Ändern$\" auch für: $1"
    ${EndIf}
  ${ElseIf} $0 == 6
    MessageBox MB_OK|MB_ICONSTOP "Der Eintrag $\"${GROUPS_VALUE}$\" unter HKCU\${UNINSTALL_KEY} nennt keine gültige SID: $\"$1$\".$\r$\n$\r$\nBitte berichtigen oder löschen Sie ihn." /SD IDOK
    DetailPrint "Ungültige SID in ${GROUPS_VALUE}: $1"
  ${Else}
    StrCpy $2 ""
    ${If} $0 == 7
      ; FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS
      System::Call 'kernel32::FormatMessageW(i 0x1200, p 0, i r1, i 0, w .r2, i ${NSIS_MAX_STRLEN}, p 0) i'
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "Die Zugriffsrechte des Programmordners $\"$INSTDIR$\" konnten nicht gesetzt werden: $2 ($0 $1)$\r$\n$\r$\nDas Setup installiert nur in einen Ordner, dessen Zugriffsrechte es setzen darf: einen neuen Ordner oder einen, den Sie angelegt haben, auf einem NTFS-Laufwerk." /SD IDOK
    DetailPrint "Zugriffsrechte nicht gesetzt: $INSTDIR ($0 $1)"
    StrCpy $0 7
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Function AccessPage
  !insertmacro MUI_HEADER_TEXT "Zugriff auf den Programmordner" "Wer außer Ihnen darf im Programmordner der ${APP_NAME} schreiben?"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 72u "Zugriff auf den Programmordner $\"$INSTDIR$\" erhalten nur Sie, die Administratoren und das System. So kann kein anderes Benutzerkonto dieses PCs das Programm, die Archivbibliothek oder die Übergabedatei für das Archiv austauschen.$\r$\n$\r$\nStarten auf einem Terminalserver mehrere Benutzer die ${APP_NAME} aus diesem Ordner, tragen Sie unten die Gruppe dieser Benutzer ein: Sie erhält das Recht $\"Ändern$\". Sonst lassen Sie das Feld leer."
  Pop $0
  ${NSD_CreateLabel} 0 76u 100% 10u "&Gruppe mit Änderungsrecht (Name oder SID):"
  Pop $0
  ${NSD_CreateText} 0 88u 100% 12u "$Group"
  Pop $GroupField
  Call RecordedGroups
  Pop $1
  ${If} $1 != ""
    ${NSD_CreateLabel} 0 106u 100% 20u "Die Gruppen, die bei einer früheren Installation in diesen Ordner eingetragen wurden, behalten ihr Änderungsrecht."
    Pop $0
  ${EndIf}
  nsDialogs::Show
FunctionEnd

; The last page before the installation: the group is checked, then a
; running copy is closed.
Function AccessPageLeave
  ${NSD_GetText} $GroupField $Group
  Call ResolveGroup
  Pop $0
  ${If} $0 != 0
    Abort
  ${EndIf}
  ClearErrors
  Call CloseRunningCopy
  ${If} ${Errors}
    Abort
  ${EndIf}
FunctionEnd

; The report's box on the finish page is ticked when the check failed.
Function FinishPageShow
  ${If} $SiteCheckResult != 0
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

; The event log's source "KELVOimport", where this account may write HKLM (a
; setup run by an administrator); the program writes its events without it too,
; the Event Viewer then shows them without the program's words.
Function RegisterEventSource
  ClearErrors
  WriteRegExpandStr HKLM "${EVENT_SOURCE_KEY}" "EventMessageFile" "$INSTDIR\${PROGRAM_FILE}"
  WriteRegDWORD HKLM "${EVENT_SOURCE_KEY}" "TypesSupported" 7
  ${If} ${Errors}
    DetailPrint "Hinweis: Die Ereignisquelle KELVOimport ist nicht registriert (dafür braucht das Setup Administratorrechte). Das Programm schreibt seine Ereignisse trotzdem."
  ${Else}
    DetailPrint "Ereignisquelle KELVOimport registriert."
  ${EndIf}
FunctionEnd

; The program's site check, while the technician is still there: its lines in
; the details, a box when something needs mending (a silent setup only writes
; the report, ${SITE_CHECK_REPORT} in the program folder).
Function RunSiteCheck
  DetailPrint "Systemprüfung ..."
  ClearErrors
  ExecWait '"$INSTDIR\${PROGRAM_FILE}" /pruefen' $SiteCheckResult
  ${If} ${Errors}
    StrCpy $SiteCheckResult 2
  ${EndIf}
  StrCpy $1 ""
  ClearErrors
  FileOpen $0 "$INSTDIR\${SITE_CHECK_REPORT}" r
  ${IfNot} ${Errors}
    FileReadWord $0 $2 ; the byte-order mark
    ${Do}
      ClearErrors
      FileReadUTF16LE $0 $2
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} $2 $2
      DetailPrint $2
      StrCpy $3 $2 7
      ${If} $3 == "FEHLER:"
        StrCpy $1 "$1$2$\r$\n"
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  ${If} $SiteCheckResult != 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "Die Systemprüfung hat Punkte gefunden, die Abhilfe brauchen:$\r$\n$\r$\n$1$\r$\nDer ganze Bericht: $INSTDIR\${SITE_CHECK_REPORT}" /SD IDOK
  ${EndIf}
FunctionEnd

Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM_FILE}"'
FunctionEnd

Section "${APP_NAME}" SecProgram
  SectionIn RO
  ; The checks of the pages once more: a silent setup shows no page, and the
  ; program may have been started again since. Nothing is changed before a
  ; refusal.
  ClearErrors
  Call RefuseProgramFiles
  ${If} ${Errors}
    DetailPrint "Ordner unter $\"Programme$\" abgelehnt: $INSTDIR"
    SetErrorLevel 3
    Abort
  ${EndIf}
  Call ResolveGroup
  Pop $0
  ${If} $0 != 0
    SetErrorLevel $0
    Abort
  ${EndIf}
  ClearErrors
  Call CloseRunningCopy
  ${If} ${Errors}
    DetailPrint "Die ${APP_NAME} läuft noch: $INSTDIR"
    SetErrorLevel 4
    Abort
  ${EndIf}

  ; The folder's access list before anything is written into it.
  Call ProtectFolder
  Pop $0
  ${If} $0 != 0
    SetErrorLevel $0
    Abort
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  ClearErrors
  File "${PAYLOAD}/${PROGRAM_FILE}"
  File "${PAYLOAD}/error.mp3"
  File "${PAYLOAD}/LIESMICH.txt"
  ${If} ${Errors}
    DetailPrint "Die Programmdateien konnten nicht geschrieben werden."
    SetErrorLevel 5
    Abort
  ${EndIf}
  ; The folder of the archive's result document; its contents are the library's.
  CreateDirectory "$INSTDIR\Temp"
  ${IfNot} ${FileExists} "$INSTDIR\${LIBRARY_FILE}"
    DetailPrint "Hinweis: ${LIBRARY_FILE} fehlt noch im Programmordner (vom KELVO-Support)."
  ${EndIf}

  WriteUninstaller "$INSTDIR\${UNINSTALLER_FILE}"

  SetShellVarContext current
  CreateShortcut "$SMPROGRAMS\${APP_NAME}.lnk" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0 \
    SW_SHOWNORMAL "" "Scans in das Praxisarchiv übernehmen"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER_FILE}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER_FILE}" /S'
  ${If} $GroupSids != ""
    WriteRegStr HKCU "${UNINSTALL_KEY}" "${GROUPS_VALUE}" $GroupSids
  ${Else}
    DeleteRegValue HKCU "${UNINSTALL_KEY}" "${GROUPS_VALUE}"
  ${EndIf}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What setup installed, in KB.
  ${GetSize} "$INSTDIR" "/M=${PROGRAM_FILE} /S=0K /G=0" $1 $3 $4
  ${GetSize} "$INSTDIR" "/M=error.mp3 /S=0K /G=0" $2 $3 $4
  IntOp $1 $1 + $2
  ${GetSize} "$INSTDIR" "/M=LIESMICH.txt /S=0K /G=0" $2 $3 $4
  IntOp $1 $1 + $2
  ${GetSize} "$INSTDIR" "/M=${UNINSTALLER_FILE} /S=0K /G=0" $2 $3 $4
  IntOp $1 $1 + $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1

  Call RegisterEventSource
  Call RunSiteCheck
SectionEnd

Function .onInit
  ; NSIS cuts /D= off $CMDLINE; the process's own command line still has it.
  System::Call 'kernel32::GetCommandLineW() w .r1'
  ClearErrors
  ${GetOptions} $1 "/D=" $0
  ${If} ${Errors}
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
      StrCpy $INSTDIR $0
    ${EndIf}
  ${EndIf}
  Push $1
  Call GroupOption
  Pop $Group
FunctionEnd

; The value of /GRUPPE= among the arguments of a command line, split by
; Windows' rules (a name with blanks in quotes, /GRUPPE="Remote Desktop Users"
; or "/GRUPPE=Remote Desktop Users"); "" when none.
; Stack: command line -> value.
Function GroupOption
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  System::Call 'shell32::CommandLineToArgvW(w r0, *i .r1) p .r2'
  StrCpy $0 ""
  ${If} $2 P<> 0
    StrCpy $3 0
    ${DoWhile} $3 < $1
      IntOp $4 $3 * ${NSIS_PTR_SIZE}
      IntPtrOp $4 $2 + $4
      ; The argument the pointer at $4 points to.
      System::Call '*$4(w .r4)'
      ; Letter case ignored, as for NSIS's own options.
      StrCpy $5 $4 8
      ${If} $5 == "/GRUPPE="
        StrCpy $0 $4 "" 8
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
    System::Call 'kernel32::LocalFree(p r2)'
  ${EndIf}
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; A silent upgrade leaves the program running as it found it.
Function .onInstSuccess
  ${If} ${Silent}
  ${AndIf} $WasRunning == 1
    Call StartProgram
  ${EndIf}
FunctionEnd

; --- Uninstaller --------------------------------------------------------------------

Var RemoveSettings     ; ${BST_CHECKED} when settings and log go too
Var RemoveSettingsBox

Function un.OptionsPage
  !insertmacro MUI_HEADER_TEXT "${APP_NAME} entfernen" "Das Programm wird aus $INSTDIR entfernt."
  nsDialogs::Create 1018
  Pop $0
  GetDlgItem $0 $HWNDPARENT 1
  SendMessage $0 ${WM_SETTEXT} 0 "STR:$(^UninstallBtn)"
  ${NSD_CreateLabel} 0 0 100% 64u "Entfernt werden das Programm, der Fehlerton, die Anleitung, der Eintrag im Startmenü und der Autostart der ${APP_NAME} aus diesem Ordner.$\r$\n$\r$\nDie Archivbibliothek ${LIBRARY_FILE}, der Ordner Temp, die Übergabedatei für das Archiv und der Überwachungsordner mit seinen Dokumenten bleiben unberührt."
  Pop $0
  ${NSD_CreateCheckbox} 0 72u 100% 12u "Einstellungen und Protokoll ebenfalls entfernen"
  Pop $RemoveSettingsBox
  ${NSD_CreateLabel} 12u 86u -12u 24u "(KELVOimport.ini mit dem Überwachungspfad und KELVOimport.log mit allen Meldungen)"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $RemoveSettingsBox $RemoveSettings
FunctionEnd

; Deletes a shortcut when it points at this folder's program.
!macro DELETE_SHORTCUT_TO_PROGRAM shortcut
  Push "${shortcut}"
  Call un.DeleteShortcutToProgram
!macroend

Function un.DeleteShortcutToProgram
  Exch $0
  Push $1
  Push $2
  ${If} ${FileExists} $0
    Push $0
    Call un.ShortcutTarget
    Pop $1
    Push $1
    Call un.FullPath
    Pop $1
    Push "$INSTDIR\${PROGRAM_FILE}"
    Call un.FullPath
    Pop $2
    ${If} $1 == $2
      Delete $0
      DetailPrint "Verknüpfung entfernt: $0"
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

Section "un.${APP_NAME}"
  ClearErrors
  Call un.CloseRunningCopy
  ${If} ${Errors}
    DetailPrint "Die ${APP_NAME} läuft noch: $INSTDIR"
    SetErrorLevel 4
    Abort
  ${EndIf}

  Delete "$INSTDIR\${PROGRAM_FILE}"
  Delete "$INSTDIR\error.mp3"
  Delete "$INSTDIR\LIESMICH.txt"
  Delete "$INSTDIR\${SITE_CHECK_REPORT}"

  SetShellVarContext current
  !insertmacro DELETE_SHORTCUT_TO_PROGRAM "$SMPROGRAMS\${APP_NAME}.lnk"
  ; The program's own autostart shortcut would point at nothing.
  !insertmacro DELETE_SHORTCUT_TO_PROGRAM "$SMSTARTUP\${PROGRAM_FILE}.lnk"

  ${If} $RemoveSettings == ${BST_CHECKED}
    Delete "$INSTDIR\KELVOimport.ini"
    Delete "$INSTDIR\KELVOimport.log"
  ${EndIf}

  Delete "$INSTDIR\${UNINSTALLER_FILE}"
  ; Only when nothing else is left in it (the archive library, Temp, ... stay).
  RMDir "$INSTDIR"

  ; The entry last, and only the one of this folder: another copy may have
  ; taken it over since.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  Push $0
  Call un.FullPath
  Pop $0
  Push $INSTDIR
  Call un.FullPath
  Pop $1
  ${If} $0 == $1
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ${EndIf}
SectionEnd
