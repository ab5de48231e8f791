<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>tessaly::TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessaly</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ver.1.50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>© Ondrik</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>部品...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>フォルダツリー、ファイル一覧、パスの欄を並べて表示します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OK</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessaly::TAnimationForm</name>
    <message>
        <source>AnimationForm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>AVI保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>BMP保存</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>幅</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>高さ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>FrameRate(/s)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>先頭フレーム</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>最終フレーム</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>/100</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessaly::TMainForm</name>
    <message>
        <source>Tessaly Ver 1.30</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>フォルダー</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>フォルダ名を表示します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>表 示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>対応ファイルの時、
内部ファイル名一覧を表示します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ファイル名を表示します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>All Files  (*.ald, *.dat)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corrin ALD File (*.ald) </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Corrin DAT File (*.dat)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ファイル名の欄に表示される
ファイルタイプを選択します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内部ファイル情報</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>内部ファイル名の一覧表示をします。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開先フォルダを指定します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開先フォルダ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>変 更</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開先フォルダを変更します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展 開</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>選択された内部ファイルを
アウトプットフォルダに展開します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ﾌﾟﾚﾋﾞｭｰ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>選択ファイルのプレビューを表示します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>アニメ</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>終 了</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Tessalyを終了します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開時の変換オプションを設定します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開時オプション</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>pmsをbmpに変換する</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展開時、vspとqntをbmpに変換します
（それぞれのプラグインが必要です）</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vspをbmpに変換する</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>scoをtxtに変換する</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Window表示</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>プレビューを別ウィンドウで表示します。</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>前のファイルのプレビューを表示します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>次のファイルのプレビューを表示します</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>プレビュー画像を表示する欄です</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>tessaly::TViewerForm</name>
    <message>
        <source>ViewerForm</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>展 開</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>終 了</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未対応のファイル形式です</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
