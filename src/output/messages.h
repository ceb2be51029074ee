// The program's own screen texts, as Shift-JIS bytes.
#pragma once

namespace mebra::msg {

// "ファイルをオープンできませんでした。"
inline constexpr char kCannotOpen[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";
// " ファイルが見つかりませんでした\n"
inline constexpr char kLogNotFound[] =
    " \x83t\x83@\x83" "C\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82"
    "\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n";
// " を処理します"
inline constexpr char kProcessing[] = " \x82\xf0\x8f\x88\x97\x9d\x82\xb5\x82\xdc\x82\xb7";
// "ERROR: ディスクがいっぱいです\n"
inline constexpr char kDiskFull[] =
    "ERROR: \x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "\n１行リストのディスクがいっぱいです\n", after "\n" and kDiskFull.
inline constexpr char kOneLineOff[] =
    "\n\x82P\x8ds\x83\x8a\x83X\x83g\x82\xcc\x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1"
    "\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "ERROR: 不正なメンバーへのアクセス\n"
inline constexpr char kBadMemberAccess[] =
    "ERROR: \x95s\x90\xb3\x82\xc8\x83\x81\x83\x93\x83o\x81[\x82\xd6\x82\xcc\x83" "A\x83N\x83Z\x83X\n";
// ESC "[0m" "処理を中止しました。\n"
inline constexpr char kBreak[] =
    "\x1b[0m\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81" "B\n";
// " 名前が長すぎます\n"
inline constexpr char kNameTooLong[] =
    " \x96\xbc\x91O\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\n";
// " ファイルを読めませんでした\n"
inline constexpr char kCannotRead[] =
    " \x83t\x83@\x83" "C\x83\x8b\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82"
    "\xb5\x82\xbd\n";
// " 最後の行が途切れていたので行末を補いました\n", after a catalogue's name.
inline constexpr char kLastLineEnded[] =
    " \x8d\xc5\x8c\xe3\x82\xcc\x8ds\x82\xaa\x93r\x90\xd8\x82\xea\x82\xc4\x82\xa2\x82"
    "\xbd\x82\xcc\x82\xc5\x8ds\x96\x96\x82\xf0\x95\xe2\x82\xa2\x82\xdc\x82\xb5\x82\xbd\n";
inline constexpr char kCompleted[] = "\n Completed    Thank You.\n\n\n";
inline constexpr char kOptionErrorV[] = "option error /V : EX. /V=SIZE\n";
inline constexpr char kOptionErrorE[] = "option error /E : EX. /E=UTF8\n";
// The encoding a log is read in, after kProcessing: "（UTF-8）",
// "（EUC-JP）", "（ISO-2022-JP）". A Shift-JIS log gets none.
inline constexpr char kReadAsUtf8[] = "\x81i" "UTF-8\x81j";
inline constexpr char kReadAsEucJp[] = "\x81i" "EUC-JP\x81j";
inline constexpr char kReadAsIso2022Jp[] = "\x81i" "ISO-2022-JP\x81j";

}  // namespace mebra::msg
