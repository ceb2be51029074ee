// Shift-JIS phrases that several tests compare with, as escaped bytes. Each
// constant names its readable text in a comment. Append only.
#pragma once

namespace mebra::sjis_text {

// clang-format off

// "ファイルをオープンできませんでした。"
inline constexpr char kCannotOpen[] =
    "\x83t\x83@\x83" "C\x83\x8b\x82\xf0\x83I\x81[\x83v\x83\x93\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd\x81" "B";

// "ディスクがいっぱいです"
inline constexpr char kDiskFull[] =
    "\x83" "f\x83" "B\x83X\x83N\x82\xaa\x82\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5"
    "\x82\xb7";

// "１行リストのディスクがいっぱいです"
inline constexpr char kOneLineDiskFull[] =
    "\x82P\x8ds\x83\x8a\x83X\x83g\x82\xcc\x83" "f\x83" "B\x83X\x83N\x82\xaa\x82"
    "\xa2\x82\xc1\x82\xcf\x82\xa2\x82\xc5\x82\xb7";

// A 64-byte title that needs shortening:
// "★新作★　ＣＰＵ速度測定ツール　（Ｖｅｒ２．０）　ＭＳ－ＤＯＳ用"
inline constexpr char kLongTitle[] =
    "\x81\x9a\x90V\x8d\xec\x81\x9a\x81@\x82" "b\x82o\x82t\x91\xac\x93x\x91\xaa"
    "\x92\xe8\x83" "c\x81[\x83\x8b\x81@\x81i\x82u\x82\x85\x82\x92\x82Q\x81" "D"
    "\x82O\x81j\x81@\x82l\x82r\x81|\x82" "c\x82n\x82r\x97p";

// kLongTitle shortened in the first degree, 45 bytes:
// "新作　CPU速度測定ツール（Ver2．0）　MS－DOS用"
inline constexpr char kLongTitleFirstDegree[] =
    "\x90V\x8d\xec\x81@CPU\x91\xac\x93x\x91\xaa\x92\xe8\x83" "c\x81[\x83\x8b"
    "\x81iVer2\x81" "D0\x81j\x81@MS\x81|DOS\x97p";

// clang-format on

}  // namespace mebra::sjis_text

// Phrases of the service's screens, for the log interpretation tests.
namespace mebra::sjis_text {

// clang-format off

// "番号またはコマンド": the prompt marker.
inline constexpr char kPromptText[] =
    "\x94\xd4\x8d\x86\x82\xdc\x82\xbd\x82\xcd\x83R\x83}\x83\x93\x83h";

// "Ｅ．コーナー終了": the last item of a corner's menu.
inline constexpr char kCornerEndText[] =
    "\x82" "d\x81" "D\x83R\x81[\x83i\x81[\x8fI\x97\xb9";

// "ファイル一覧": behind "２．" the item that opens a file list.
inline constexpr char kFileListTitle[] =
    "\x83t\x83@\x83" "C\x83\x8b\x88\xea\x97\x97";

// "このＳＩＧについて"
inline constexpr char kAboutSigText[] =
    "\x82\xb1\x82\xcc\x82r\x82h\x82" "f\x82\xc9\x82\xc2\x82\xa2\x82\xc4";

// "これ以上戻れません。": the service's answer to an S at the top.
inline constexpr char kCannotGoBackText[] =
    "\x82\xb1\x82\xea\x88\xc8\x8f\xe3\x96\xdf\x82\xea\x82\xdc\x82\xb9\x82\xf1\x81" "B";

// "　　 ファイル名　　登録者ＩＤ　登録日　　サイズ　　アクセス": the column
// header of a new board list file.
inline constexpr char kBoardColumnHeader[] =
    "\x81@\x81@ \x83t\x83@\x83" "C\x83\x8b\x96\xbc\x81@\x81@\x93o\x98^\x8e\xd2"
    "\x82h\x82" "c\x81@\x93o\x98^\x93\xfa\x81@\x81@\x83T\x83" "C\x83Y\x81@\x81@"
    "\x83" "A\x83N\x83Z\x83X";

// clang-format on

}  // namespace mebra::sjis_text
