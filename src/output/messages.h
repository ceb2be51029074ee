// The program's own screen texts, as Shift-JIS bytes.
#pragma once

namespace mebra::msg {

// "ファイルをオープンできませんでした。"
inline constexpr char kCannotOpen[] =
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab\x82"
    "\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81"
    "B";
// " ファイルが見つかりませんでした\n"
inline constexpr char kLogNotFound[] =
    " \x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82"
    "\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n";
// " を処理します"
inline constexpr char kProcessing[] =
    " \x82\xf0\x8f\x88\x97\x9d\x82\xb5\x82\xdc\x82\xb7";
// "ERROR: ディスクがいっぱいです\n"
inline constexpr char kDiskFull[] =
    "ERROR: \x83"
    "f\x83"
    "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "\n１行リストのディスクがいっぱいです\n", after "\n" and kDiskFull.
inline constexpr char kOneLineOff[] =
    "\n\x82P\x8ds\x83\x8a\x83X\x83g\x82\xcc\x83"
    "f\x83"
    "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1"
    "\x82\xcf\x82\xa2\x82\xc5\x82\xb7\n";
// "ERROR: 不正なメンバーへのアクセス\n"
inline constexpr char kBadMemberAccess[] =
    "ERROR: \x95s\x90\xb3\x82\xc8\x83\x81\x83\x93\x83o\x81[\x82\xd6\x82\xcc\x83"
    "A\x83N\x83Z\x83X\n";
// ESC "[0m" "処理を中止しました。\n"
inline constexpr char kBreak[] =
    "\x1b[0m\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~"
    "\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B\n";
// " 名前が長すぎます\n"
inline constexpr char kNameTooLong[] =
    " \x96\xbc\x91O\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\n";
// " ファイルを読めませんでした\n"
inline constexpr char kCannotRead[] =
    " \x83t\x83@\x83"
    "C\x83\x8b\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82"
    "\xb5\x82\xbd\n";
// " 最後の行が途切れていたので行末を補いました\n", after a catalogue's name.
inline constexpr char kLastLineEnded[] =
    " \x8d\xc5\x8c\xe3\x82\xcc\x8ds\x82\xaa\x93r\x90\xd8\x82\xea\x82\xc4\x82"
    "\xa2\x82"
    "\xbd\x82\xcc\x82\xc5\x8ds\x96\x96\x82\xf0\x95\xe2\x82\xa2\x82\xdc\x82\xb5"
    "\x82\xbd\n";
// " はほかの MEBRA が使用中です。終わるまで待ちます\n", after a catalogue's
// name: another run holds its lock.
inline constexpr char kWaitingForCatalogue[] =
    " \x82\xcd\x82\xd9\x82\xa9\x82\xcc MEBRA \x82\xaa\x8eg\x97p\x92\x86\x82\xc5"
    "\x82\xb7\x81"
    "B\x8fI\x82\xed\x82\xe9\x82\xdc\x82\xc5\x91\xd2\x82\xbf\x82"
    "\xdc\x82\xb7\n";
inline constexpr char kCompleted[] = "\n Completed    Thank You.\n\n\n";
inline constexpr char kOptionErrorV[] = "option error /V : EX. /V=SIZE\n";
inline constexpr char kOptionErrorE[] = "option error /E : EX. /E=UTF8\n";
// The encoding a log is read in, after kProcessing: "（UTF-8）",
// "（EUC-JP）", "（ISO-2022-JP）". A Shift-JIS log gets none.
inline constexpr char kReadAsUtf8[] =
    "\x81i"
    "UTF-8\x81j";
inline constexpr char kReadAsEucJp[] =
    "\x81i"
    "EUC-JP\x81j";
inline constexpr char kReadAsIso2022Jp[] =
    "\x81i"
    "ISO-2022-JP\x81j";
// Where a log changes its encoding, on the log's line: "（" the line's
// number " 行目から " the encoding "）", or "（途中から " the encoding "）"
// when the number cannot be known.
inline constexpr char kOpenNotice[] = "\x81i";
inline constexpr char kCloseNotice[] = "\x81j";
inline constexpr char kFromLine[] = " \x8ds\x96\xda\x82\xa9\x82\xe7 ";
inline constexpr char kFromSomeLine[] = "\x93r\x92\x86\x82\xa9\x82\xe7 ";
// After a log whose conversion made "〓" of characters or bytes:
// "（変換できない " the count " 文字を〓にしました）".
inline constexpr char kGetaMarksBefore[] =
    "\x81i\x95\xcf\x8a\xb7\x82\xc5\x82\xab\x82\xc8\x82\xa2 ";
inline constexpr char kGetaMarksAfter[] =
    " \x95\xb6\x8e\x9a\x82\xf0\x81\xac\x82\xc9\x82\xb5\x82\xdc\x82\xb5\x82\xbd"
    "\x81j";

// " データベースではないか、壊れています\n"
inline constexpr char kDbNotDatabase[] =
    " \x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xc5\x82\xcd\x82\xc8"
    "\x82\xa2\x82\xa9\x81"
    "\x41\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n";
// " 新しい版のデータベースなので使えません\n"
inline constexpr char kDbNewerSchema[] =
    " \x90\x56\x82\xb5\x82\xa2\x94\xc5\x82\xcc\x83\x66\x81\x5b\x83\x5e\x83\x78"
    "\x81\x5b\x83\x58"
    "\x82\xc8\x82\xcc\x82\xc5\x8e\x67\x82\xa6\x82\xdc\x82\xb9\x82\xf1\n";
// " ほかのプログラムが使用中です\n"
inline constexpr char kDbLocked[] =
    " \x82\xd9\x82\xa9\x82\xcc\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x82\xaa"
    "\x8e\x67\x97\x70"
    "\x92\x86\x82\xc5\x82\xb7\n";
// " 件見つかりました\n", after the number of entries a search found.
inline constexpr char kDbFound[] =
    " \x8c\x8f\x8c\xa9\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd\n";

// " データベースの処理に失敗しました: ", then SQLite's own text.
inline constexpr char kDbFailed[] =
    " \x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58\x82\xcc\x8f\x88\x97"
    "\x9d\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd: ";
// "データベース: " before the counts of a log's entries.
inline constexpr char kDbLogPrefix[] =
    "\x83\x66\x81\x5b\x83\x5e\x83\x78\x81\x5b\x83\x58: ";
// " 件追加、" between the added and the updated entries of a log.
inline constexpr char kDbAdded[] = " \x8c\x8f\x92\xc7\x89\xc1\x81\x41";
// " 件更新\n" after them.
inline constexpr char kDbUpdated[] = " \x8c\x8f\x8d\x58\x90\x56\n";
// "ERROR: 検索する文字列が長すぎます\n"
inline constexpr char kSearchTooLong[] =
    "ERROR: \x8c\x9f\x8d\xf5\x82\xb7\x82\xe9\x95\xb6\x8e\x9a\x97\xf1\x82\xaa"
    "\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\n";
// "ERROR: 検索する文字列に文字でないバイトがあります\n"
inline constexpr char kSearchNotText[] =
    "ERROR: \x8c\x9f\x8d\xf5\x82\xb7\x82\xe9\x95\xb6\x8e\x9a\x97\xf1\x82\xc9"
    "\x95\xb6\x8e\x9a\x82\xc5\x82\xc8\x82\xa2\x83\x6f\x83\x43\x83\x67\x82\xaa"
    "\x82\xa0\x82\xe8\x82\xdc\x82\xb7\n";
inline constexpr char kOptionErrorF[] = "option error /F : EX. /F=TETRA\n";
inline constexpr char kOptionErrorS[] = "option error /S : EX. /S=catalog.db\n";

// " を書きました（", between the site's first page and the count of its files.
inline constexpr char kSiteWritten[] =
    " \x82\xf0\x8f\x91\x82\xab\x82\xdc\x82\xb5\x82\xbd\x81i";
// " ファイル）\n" after it.
inline constexpr char kSiteFiles[] =
    " \x83t\x83\x40\x83"
    "C\x83\x8b\x81j\n";
// " ディレクトリを作れませんでした\n", after the site's directory.
inline constexpr char kSiteNoDirectory[] =
    " \x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a\x82\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82"
    "\xf1\x82\xc5\x82\xb5\x82\xbd\n";
// " サイトを書けませんでした\n", after the site's directory.
inline constexpr char kSiteNotWritten[] =
    " \x83T\x83"
    "C\x83g\x82\xf0\x8f\x91\x82\xaf\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82"
    "\xbd\n";
// " サイトのためにデータベースを読めませんでした\n"
inline constexpr char kSiteNotRead[] =
    " \x83T\x83"
    "C\x83g\x82\xcc\x82\xbd\x82\xdf\x82\xc9\x83"
    "f\x81\x5b\x83\x5e\x83x\x81\x5b\x83X\x82\xf0\x93\xc7\x82\xdf\x82\xdc\x82"
    "\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\n";

}  // namespace mebra::msg
