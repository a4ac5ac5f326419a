/*
 * Builds the bytes of two generated scripts from fixed line tables. Each "{}" is filled with a
 * path whose single quotes are doubled, which keeps it inside the single-quoted PowerShell
 * strings. `integration_paths` derives every file path from the target folder. Both builders walk
 * their table through `append_filled` with an iterator over their paths, and that list must hold
 * exactly one path per placeholder in the table. The uninstaller's lines are joined with newlines
 * and re-encoded as UTF-16 little-endian behind a byte-order mark. The shortcut script stays
 * UTF-8, with a newline after every line.
 */
#include "pipeline/integration/integration_files.h"

#include "core/path_text.h"
#include "host/powershell_quoting.h"
#include "host/unicode_text.h"

#include <array>
#include <initializer_list>

namespace zy {

namespace {

constexpr std::string_view placeholder = "{}";
constexpr std::string_view utf16le_byte_order_mark = "\xFF\xFE";

// Runs in Windows Script Host from the list of installed programs. After a Yes it writes a
// PowerShell worker to %TEMP% and starts it detached, because the folder it deletes holds this
// very script. Both placeholders are the target folder.
constexpr std::array<std::string_view, 32> uninstaller_lines{
    R"~(Dim respuesta)~",
    R"~(respuesta = MsgBox("¿Estás seguro de que deseas desinstalar 'Zy Valtoria - Revadaru 3.7' y eliminar todos sus archivos?", 36, "Desinstalador"))~",
    R"~(If respuesta = 6 Then)~",
    R"~(    Set objFSO = CreateObject("Scripting.FileSystemObject"))~",
    R"~(    Set objShell = CreateObject("WScript.Shell"))~",
    R"~(    Dim tempFolder, tempScriptPath, f, psCode, desktopPath, shortcutLnk)~",
    R"~(    tempFolder = objShell.ExpandEnvironmentStrings("%TEMP%"))~",
    R"~(    tempScriptPath = tempFolder & "\zy_uninstaller_worker.ps1")~",
    R"~(    desktopPath = objShell.SpecialFolders("Desktop"))~",
    R"~(    shortcutLnk = desktopPath & "\Zy Valtoria - Revadaru 3.7.lnk")~",
    R"~(    )~",
    R"~(    psCode = "[System.IO.Directory]::SetCurrentDirectory('C:\')" & vbCrLf & _)~",
    R"~(             "Set-Location 'C:\'" & vbCrLf & _)~",
    R"~(             "Stop-Process -Name 'Launcher','Main' -Force -ErrorAction SilentlyContinue" & vbCrLf & _)~",
    R"~(             "Start-Sleep -Seconds 2" & vbCrLf & _)~",
    R"~(             "for ($i=0; $i -lt 8; $i++) {" & vbCrLf & _)~",
    R"~(             "    if (Test-Path -LiteralPath '{}') {" & vbCrLf & _)~",
    R"~(             "        Remove-Item -LiteralPath '{}' -Recurse -Force -ErrorAction SilentlyContinue" & vbCrLf & _)~",
    R"~(             "        Start-Sleep -Seconds 1" & vbCrLf & _)~",
    R"~(             "    }" & vbCrLf & _)~",
    R"~(             "}" & vbCrLf & _)~",
    R"~(             "Remove-Item -LiteralPath '" & shortcutLnk & "' -Force -ErrorAction SilentlyContinue" & vbCrLf & _)~",
    R"~(             "Remove-Item -Path 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZiRevuvuzaEp3' -Recurse -Force -ErrorAction SilentlyContinue" & vbCrLf & _)~",
    R"~(             "$wshell = New-Object -ComObject WScript.Shell" & vbCrLf & _)~",
    R"~(             "$wshell.Popup('Zy Valtoria se ha desinstalado correctamente de tu sistema.', 0, 'Desinstalación Completada', 64)" & vbCrLf & _)~",
    R"~(             "Remove-Item -LiteralPath $MyInvocation.MyCommand.Path -Force -ErrorAction SilentlyContinue")~",
    R"~(             )~",
    R"~(    Set f = objFSO.CreateTextFile(tempScriptPath, True, True))~",
    R"~(    f.Write psCode)~",
    R"~(    f.Close)~",
    R"~(    objShell.Run "cmd /c cd /d C:\ && powershell -WindowStyle Hidden -NoProfile -ExecutionPolicy Bypass -File """ & tempScriptPath & """", 0, False)~",
    R"~(End If)~",
};

// Makes the desktop shortcut and the entry in the current user's list of installed programs.
// Placeholders in order: launcher, icon, target folder, icon, uninstaller.
constexpr std::array<std::string_view, 13> shortcut_script_lines{
    R"~($WshShell = New-Object -ComObject WScript.Shell;)~",
    R"~($DesktopPath = [Environment]::GetFolderPath('Desktop');)~",
    R"~($Shortcut = $WshShell.CreateShortcut("$DesktopPath\Zy Valtoria - Revadaru 3.7.lnk");)~",
    R"~($Shortcut.TargetPath = '{}';)~",
    R"~($Shortcut.IconLocation = '{}';)~",
    R"~($Shortcut.WorkingDirectory = '{}';)~",
    R"~($Shortcut.Save();)~",
    R"~($RegPath = 'HKCU:\Software\Microsoft\Windows\CurrentVersion\Uninstall\ZiRevuvuzaEp3';)~",
    R"~(New-Item -Path $RegPath -Force | Out-Null;)~",
    R"~(Set-ItemProperty -Path $RegPath -Name 'DisplayName' -Value 'Zy Valtoria - Revadaru 3.7';)~",
    R"~(Set-ItemProperty -Path $RegPath -Name 'DisplayIcon' -Value '{}';)~",
    R"~(Set-ItemProperty -Path $RegPath -Name 'UninstallString' -Value 'wscript.exe "{}"';)~",
    R"~(Set-ItemProperty -Path $RegPath -Name 'Publisher' -Value 'Comunidad Valtoria';)~",
};

// Appends `line` with its placeholders replaced, in order, by the next paths, quotes doubled.
// The paths are inserted as they are, so a "{}" inside a path is never taken for another one.
void append_filled(std::string& text, std::string_view line,
                   std::initializer_list<std::string_view>::iterator& next_path) {
    // Each placeholder found takes the next path, and the line is cut just past it. The search
    // therefore resumes in the rest of the template, never in inserted text. With paths "a" and
    // "O'B", the line "'{}' x '{}'" becomes "'a' x 'O''B'".
    for (auto at = line.find(placeholder); at != std::string_view::npos;
         at = line.find(placeholder)) {
        text += line.substr(0, at);
        text += double_single_quotes(*next_path++);
        line.remove_prefix(at + placeholder.size());
    }
    // Whatever follows the last placeholder, or the whole line if it has none.
    text += line;
}

} // namespace

// Every path is the target folder joined with one of the fixed file names, so all the files of
// this phase sit in that folder.
IntegrationPaths integration_paths(std::string const& target_folder) {
    return IntegrationPaths{
        .target_folder = target_folder,
        .launcher = join_path(target_folder, launcher_file_name),
        .icon = join_path(target_folder, icon_file_name),
        .uninstaller = join_path(target_folder, uninstaller_file_name),
        .shortcut_script = join_path(target_folder, shortcut_script_file_name),
    };
}

std::string uninstaller_file_bytes(std::string_view target_folder) {
    // The uninstaller's two placeholders, in its Test-Path and Remove-Item lines, both take the
    // target folder.
    std::initializer_list<std::string_view> const paths{target_folder, target_folder};
    auto next_path = paths.begin();
    std::string text;
    for (std::size_t i = 0; i < uninstaller_lines.size(); ++i) {
        // Lines are separated, not terminated: the last line has no newline after it.
        if (i > 0)
            text += '\n';
        append_filled(text, uninstaller_lines[i], next_path);
    }
    // The mark goes first and the UTF-8 text follows, re-encoded, so that the text's non-ASCII
    // characters are read as UTF-16 little-endian.
    std::string bytes(utf16le_byte_order_mark);
    bytes += encode_utf16le(decode_utf8_lossy(text));
    return bytes;
}

std::string shortcut_script_bytes(IntegrationPaths const& paths) {
    // The order must follow the placeholders of the table: launcher, icon, folder, icon,
    // uninstaller.
    std::initializer_list<std::string_view> const inserted{
        paths.launcher, paths.icon, paths.target_folder, paths.icon, paths.uninstaller};
    auto next_path = inserted.begin();
    std::string text;
    for (auto line : shortcut_script_lines) {
        append_filled(text, line, next_path);
        // Unlike the uninstaller, every line here is terminated, the last one included.
        text += '\n';
    }
    return text;
}

} // namespace zy
