<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ja">
<context>
    <name>CoreMessages</name>
    <message>
        <source>%1: 展開先フォルダの外を指す名前か、空の名前です</source>
        <translation>%1: the name is empty or points outside the output folder</translation>
    </message>
    <message>
        <source>%1: 画像を変換できません</source>
        <translation>%1: the picture cannot be converted</translation>
    </message>
    <message>
        <source>%1: 展開先フォルダがありません</source>
        <translation>%1: the output folder does not exist</translation>
    </message>
    <message>
        <source>%1: 書庫にありません</source>
        <translation>%1: not in the archive</translation>
    </message>
    <message>
        <source>画像データが途中で終わっています（残りは黒）</source>
        <translation>The picture data ends early (the rest is black)</translation>
    </message>
    <message>
        <source>データが書庫の終わりで切れています（残りは 0）</source>
        <translation>The data is cut off at the end of the archive (the rest is zeros)</translation>
    </message>
    <message>
        <source>ヘッダーが書庫の終わりで切れています</source>
        <translation>The header is cut off at the end of the archive</translation>
    </message>
    <message>
        <source>ファイルまたはフォルダがありません</source>
        <translation>No such file or folder</translation>
    </message>
    <message>
        <source>アクセスが拒否されました</source>
        <translation>Permission denied</translation>
    </message>
    <message>
        <source>操作が許可されていません</source>
        <translation>Operation not permitted</translation>
    </message>
    <message>
        <source>ディスクの空き容量が足りません</source>
        <translation>No space left on the disk</translation>
    </message>
    <message>
        <source>ディスクの使用量の制限を超えました</source>
        <translation>Disk quota exceeded</translation>
    </message>
    <message>
        <source>読み取り専用のファイルシステムです</source>
        <translation>Read-only file system</translation>
    </message>
    <message>
        <source>すでに存在します</source>
        <translation>It already exists</translation>
    </message>
    <message>
        <source>フォルダです</source>
        <translation>It is a folder</translation>
    </message>
    <message>
        <source>パスの途中がフォルダではありません</source>
        <translation>A part of the path is not a folder</translation>
    </message>
    <message>
        <source>入出力エラーが発生しました</source>
        <translation>Input/output error</translation>
    </message>
    <message>
        <source>開いているファイルが多すぎます</source>
        <translation>Too many open files</translation>
    </message>
    <message>
        <source>名前が長すぎます</source>
        <translation>The name is too long</translation>
    </message>
    <message>
        <source>シンボリックリンクの階層が深すぎます</source>
        <translation>Too many levels of symbolic links</translation>
    </message>
    <message>
        <source>使用中です</source>
        <translation>It is in use</translation>
    </message>
    <message>
        <source>ファイルが大きすぎます</source>
        <translation>The file is too large</translation>
    </message>
    <message>
        <source>メモリが足りません</source>
        <translation>Out of memory</translation>
    </message>
    <message>
        <source>%1 番目のファイル</source>
        <translation>File %1</translation>
    </message>
    <message>
        <source>%1 番目のファイル (%2)</source>
        <translation>File %1 (%2)</translation>
    </message>
    <message>
        <source>開けません: %1</source>
        <translation>Cannot open: %1</translation>
    </message>
    <message>
        <source>開けません: 通常のファイルではありません</source>
        <translation>Cannot open: not a regular file</translation>
    </message>
    <message>
        <source>読み込めません: %1</source>
        <translation>Cannot read: %1</translation>
    </message>
    <message>
        <source>読み込めません: 読み込み中にファイルが変わりました</source>
        <translation>Cannot read: the file changed while it was read</translation>
    </message>
    <message>
        <source>書き込めません: %1</source>
        <translation>Cannot write: %1</translation>
    </message>
    <message>
        <source>書き込めません</source>
        <translation>Cannot write</translation>
    </message>
    <message>
        <source>ファイルがすでに存在するため、置き換えません</source>
        <translation>The file already exists; it is not replaced</translation>
    </message>
    <message>
        <source>展開先フォルダの外を指す名前か、空の名前です</source>
        <translation>The name points outside the output folder, or is empty</translation>
    </message>
    <message>
        <source>対応形式の書庫ではありません</source>
        <translation>Not an archive of a supported kind</translation>
    </message>
    <message>
        <source>書庫が壊れています</source>
        <translation>The archive is damaged</translation>
    </message>
    <message>
        <source>対応形式の画像ではありません</source>
        <translation>Not a picture of a supported kind</translation>
    </message>
    <message>
        <source>画像データが壊れているか、途中で終わっています</source>
        <translation>The picture data is damaged or ends early</translation>
    </message>
    <message>
        <source>対応していない種類の画像です</source>
        <translation>This kind of picture is not supported</translation>
    </message>
    <message>
        <source>画像が大きすぎます（%1 × %2 ピクセル）</source>
        <translation>The picture is too large (%1 × %2 pixels)</translation>
    </message>
    <message>
        <source>画像をこの形式に変換できません</source>
        <translation>The picture cannot be converted to this format</translation>
    </message>
    <message>
        <source>フレーム %2 の色数が、この形式に入る %1 色を超えています</source>
        <translation>Frame %2 has more than the %1 colours this format holds</translation>
    </message>
    <message>
        <source>色数が、この形式に入る %1 色を超えています</source>
        <translation>The picture has more than the %1 colours this format holds</translation>
    </message>
    <message>
        <source>ファイル形式の上限を超えるため書き込めません</source>
        <translation>Too large for its file format; it cannot be written</translation>
    </message>
    <message>
        <source>保存できるフレームがないか、フレームの大きさや色数が揃っていません</source>
        <translation>There are no frames to save, or the frames differ in size or colours</translation>
    </message>
    <message>
        <source>プラグインが正しく動作しませんでした</source>
        <translation>The plug-in did not work correctly</translation>
    </message>
    <message>
        <source>展開記録が正しくありません</source>
        <translation>The manifest cannot be used</translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>すべてはい</source>
        <translation>Yes to &amp;All</translation>
    </message>
    <message>
        <source>すべていいえ</source>
        <translation>N&amp;o to All</translation>
    </message>
</context>
<context>
    <name>ExtractSummary</name>
    <message>
        <source>展開中止 書込%1</source>
        <translation>Extraction stopped: %1 written</translation>
    </message>
    <message>
        <source>展開終了 書込%1</source>
        <translation>Extraction finished: %1 written</translation>
    </message>
    <message>
        <source> 省略%1</source>
        <translation>, %1 skipped</translation>
    </message>
    <message>
        <source> 破損%1</source>
        <translation>, %1 damaged</translation>
    </message>
    <message>
        <source> 失敗%1</source>
        <translation>, %1 failed</translation>
    </message>
    <message>
        <source>%1 個のファイルを展開できませんでした。
最初の失敗: %2</source>
        <translation>%1 files could not be extracted.
First failure: %2</translation>
    </message>
</context>
<context>
    <name>tessaly::ErrorGuard</name>
    <message>
        <source>予期しないエラーが発生しました。</source>
        <translation>An unexpected error occurred.</translation>
    </message>
</context>
<context>
    <name>tessaly::FileListModel</name>
    <message>
        <source>名前</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>ｻｲｽﾞ</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>ﾌｧｲﾙの種類</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>更新日時</source>
        <translation>Date Modified</translation>
    </message>
</context>
<context>
    <name>tessaly::ProgramEntry</name>
    <message>
        <source>Tessalyはすでに起動されています。
<byte value="xd"/>２つ同時での起動はできません。</source>
        <translation>Tessaly is already running.
Only one copy can run at a time.</translation>
    </message>
</context>
<context>
    <name>tessaly::TAboutBox</name>
    <message>
        <source>ﾊﾞｰｼﾞｮﾝ情報</source>
        <translation>About Tessaly</translation>
    </message>
    <message>
        <source>部品...</source>
        <translation>Parts...</translation>
    </message>
    <message>
        <source>フォルダツリー、ファイル一覧、パスの欄を並べて表示します</source>
        <translation>Shows the folder tree, the file list and the path box side by side</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tessaly::TAnimationForm</name>
    <message>
        <source>AVI保存</source>
        <translation>Save AVI</translation>
    </message>
    <message>
        <source>BMP保存</source>
        <translation>Save BMP</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>幅</source>
        <translation>W</translation>
    </message>
    <message>
        <source>高さ</source>
        <translation>H</translation>
    </message>
    <message>
        <source>FrameRate(/s)</source>
        <translation>Frames/s</translation>
    </message>
    <message>
        <source>先頭フレーム</source>
        <translation>First frame</translation>
    </message>
    <message>
        <source>最終フレーム</source>
        <translation>Last frame</translation>
    </message>
    <message>
        <source>入力値が不正です</source>
        <translation>The value entered is not a number.</translation>
    </message>
    <message>
        <source>入力値が正しくありません</source>
        <translation>The value entered is out of range.</translation>
    </message>
    <message>
        <source>保存が終了しました</source>
        <translation>Saved.</translation>
    </message>
    <message>
        <source>AVIファイルの作成に失敗しました</source>
        <translation>Could not create the AVI file.</translation>
    </message>
    <message>
        <source>Bitmapファイルの作成に失敗しました</source>
        <translation>Could not create the bitmap file.</translation>
    </message>
    <message>
        <source>名前を付けて保存</source>
        <translation>Save As</translation>
    </message>
    <message>
        <source>AVIファイル (*.AVI)</source>
        <translation>AVI files (*.AVI)</translation>
    </message>
    <message>
        <source>Bitmapファイル (*.BMP)</source>
        <translation>Bitmap files (*.BMP)</translation>
    </message>
    <message>
        <source>GIFファイル (*.GIF)</source>
        <translation>GIF files (*.GIF)</translation>
    </message>
    <message>
        <source>APNGファイル (*.APNG)</source>
        <translation>APNG files (*.APNG)</translation>
    </message>
    <message>
        <source>連番PNGファイル (*.PNG)</source>
        <translation>Numbered PNG files (*.PNG)</translation>
    </message>
    <message>
        <source>GIFファイルの作成に失敗しました</source>
        <translation>Could not create the GIF file.</translation>
    </message>
    <message>
        <source>APNGファイルの作成に失敗しました</source>
        <translation>Could not create the APNG file.</translation>
    </message>
    <message>
        <source>連番PNGファイルの作成に失敗しました</source>
        <translation>Could not create the numbered PNG files.</translation>
    </message>
    <message>
        <source>%1 は既に存在します。
上書きしますか</source>
        <translation>%1 already exists.
Do you want to replace it?</translation>
    </message>
    <message>
        <source>フレーム数が %1 になります。
<byte value="xd"/>続行しますか</source>
        <translation>This makes %1 frames.
Do you want to continue?</translation>
    </message>
    <message numerus="yes">
        <source>%1 など %n 個のファイルが既に存在します。
上書きしますか</source>
        <translation>
            <numerusform>%1 already exists.
Do you want to replace it?</numerusform>
            <numerusform>%1 and other files, %n in all, already exist.
Do you want to replace them?</numerusform>
        </translation>
    </message>
    <message>
        <source>保存を中止しました</source>
        <translation>Saving was stopped.</translation>
    </message>
    <message>
        <source>保存中 %1/%2 (Escで中止)</source>
        <translation>Saving %1/%2 (Esc stops)</translation>
    </message>
</context>
<context>
    <name>tessaly::TBrowseDialog</name>
    <message>
        <source>フォルダーの参照</source>
        <translation>Browse for Folder</translation>
    </message>
</context>
<context>
    <name>tessaly::TMainForm</name>
    <message>
        <source>フォルダー</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>フォルダ名を表示します。</source>
        <translation>Shows the folders.</translation>
    </message>
    <message>
        <source>ファイル名</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>表 示</source>
        <translation>View</translation>
    </message>
    <message>
        <source>対応ファイルの時、
内部ファイル名一覧を表示します。</source>
        <translation>For a supported file,
lists the files inside it.</translation>
    </message>
    <message>
        <source>ファイル名を表示します。</source>
        <translation>Shows the files of the folder.</translation>
    </message>
    <message>
        <source>All Files  (*.ald, *.dat)</source>
        <translation>All Files  (*.ald, *.dat)</translation>
    </message>
    <message>
        <source>Corrin ALD File (*.ald) </source>
        <translation>Corrin ALD File (*.ald) </translation>
    </message>
    <message>
        <source>Corrin DAT File (*.dat)</source>
        <translation>Corrin DAT File (*.dat)</translation>
    </message>
    <message>
        <source>ファイル名の欄に表示される
ファイルタイプを選択します</source>
        <translation>Chooses the file types
that the file list shows</translation>
    </message>
    <message>
        <source>内部ファイル情報</source>
        <translation>Files in the archive</translation>
    </message>
    <message>
        <source>内部ファイル名の一覧表示をします。</source>
        <translation>Lists the files inside the archive.</translation>
    </message>
    <message>
        <source>展開先フォルダを指定します</source>
        <translation>The folder that files are extracted to</translation>
    </message>
    <message>
        <source>展開先フォルダ</source>
        <translation>Output folder</translation>
    </message>
    <message>
        <source>変 更</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>展開先フォルダを変更します</source>
        <translation>Chooses another output folder</translation>
    </message>
    <message>
        <source>展 開</source>
        <translation>Extract</translation>
    </message>
    <message>
        <source>選択された内部ファイルを
アウトプットフォルダに展開します。</source>
        <translation>Extracts the selected files
into the output folder.</translation>
    </message>
    <message>
        <source>ﾌﾟﾚﾋﾞｭｰ</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>選択ファイルのプレビューを表示します</source>
        <translation>Shows a preview of the selected file</translation>
    </message>
    <message>
        <source>アニメ</source>
        <translation>Animate</translation>
    </message>
    <message>
        <source>終 了</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Tessalyを終了します</source>
        <translation>Exits Tessaly</translation>
    </message>
    <message>
        <source>展開時の変換オプションを設定します。</source>
        <translation>Sets what is converted while extracting.</translation>
    </message>
    <message>
        <source>展開時オプション</source>
        <translation>Extract options</translation>
    </message>
    <message>
        <source>pmsをbmpに変換する</source>
        <translation>Convert PMS to BMP</translation>
    </message>
    <message>
        <source>展開時、vspとqntをbmpに変換します
（それぞれのプラグインが必要です）</source>
        <translation>Converts VSP and QNT to BMP while extracting
(each needs its plug-in)</translation>
    </message>
    <message>
        <source>vspをbmpに変換する</source>
        <translation>Convert VSP to BMP</translation>
    </message>
    <message>
        <source>scoをtxtに変換する</source>
        <translation>Convert SCO to TXT</translation>
    </message>
    <message>
        <source>Window表示</source>
        <translation>In window</translation>
    </message>
    <message>
        <source>プレビューを別ウィンドウで表示します。</source>
        <translation>Shows the preview in a window of its own.</translation>
    </message>
    <message>
        <source>前のファイルのプレビューを表示します</source>
        <translation>Previews the previous file</translation>
    </message>
    <message>
        <source>次のファイルのプレビューを表示します</source>
        <translation>Previews the next file</translation>
    </message>
    <message>
        <source>プレビュー画像を表示する欄です</source>
        <translation>The preview of the selected file</translation>
    </message>
    <message>
        <source>%1
<byte value="xd"/>は存在しません</source>
        <translation>%1
does not exist.</translation>
    </message>
    <message numerus="yes">
        <source>%n個のファイルが見つかりました</source>
        <translation>
            <numerusform>%n file found</numerusform>
            <numerusform>%n files found</numerusform>
        </translation>
    </message>
    <message>
        <source>対応形式のファイルではありません。</source>
        <translation>This is not a file of a supported format.</translation>
    </message>
    <message>
        <source>%1 情報取得中...</source>
        <translation>Reading %1...</translation>
    </message>
    <message numerus="yes">
        <source>%nﾌｧｲﾙ 取得終了</source>
        <translation>
            <numerusform>%n file listed</numerusform>
            <numerusform>%n files listed</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 展開中...</source>
        <translation>Extracting %1...</translation>
    </message>
    <message>
        <source>展開終了</source>
        <translation>Extraction finished</translation>
    </message>
    <message>
        <source>%1
<byte value="xd"/>はすでに存在します。上書きしますか？</source>
        <translation>%1
already exists. Do you want to replace it?</translation>
    </message>
    <message>
        <source>ロードに失敗しました</source>
        <translation>The file could not be loaded.</translation>
    </message>
    <message>
        <source>アウトプットフォルダ選択</source>
        <translation>Choose the output folder</translation>
    </message>
    <message>
        <source>不適切なＣＧが含まれています。
<byte value="xd"/>
<byte value="xd"/>複数枚数のＣＧでアニメーションをさせるときはすべての
<byte value="xd"/>ＣＧの大きさが正しくなければなりません。確認して下さい。</source>
        <translation>Some of the pictures do not fit.

To animate several pictures, every picture
must have the right size. Please check them.</translation>
    </message>
    <message>
        <source>中止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>展開を今のファイルの後で止めます (Esc)</source>
        <translation>Stops extracting after the current file (Esc)</translation>
    </message>
    <message>
        <source>画像を読み込めません: %1</source>
        <translation>Cannot read the picture: %1</translation>
    </message>
    <message>
        <source>プラグインが見つかりません</source>
        <translation>The plug-in was not found</translation>
    </message>
    <message>
        <source>アニメーションには 2 から 9 個のファイルを選んでください</source>
        <translation>Select 2 to 9 files for an animation</translation>
    </message>
</context>
<context>
    <name>tessaly::TShellContextMenu</name>
    <message>
        <source>開く(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>格納フォルダを開く(&amp;I)</source>
        <translation>Open &amp;Containing Folder</translation>
    </message>
    <message>
        <source>パスをコピー(&amp;A)</source>
        <translation>Copy &amp;Path</translation>
    </message>
    <message>
        <source>名前の変更(&amp;M)</source>
        <translation>Rena&amp;me</translation>
    </message>
    <message>
        <source>ごみ箱へ移動(&amp;D)</source>
        <translation>Move to &amp;Trash</translation>
    </message>
</context>
<context>
    <name>tessaly::TTabListBox</name>
    <message>
        <source>Tabの設定値が範囲外です</source>
        <translation>The tab stop value is out of range</translation>
    </message>
    <message>
        <source>Indexが範囲外です</source>
        <translation>The index is out of range</translation>
    </message>
    <message>
        <source>インデックスが０以下です</source>
        <translation>The index is below zero</translation>
    </message>
</context>
<context>
    <name>tessaly::TViewerForm</name>
    <message>
        <source>展 開</source>
        <translation>Extract</translation>
    </message>
    <message>
        <source>終 了</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>未対応のファイル形式です</source>
        <translation>Unsupported file format</translation>
    </message>
    <message>
        <source>%1  ロードに失敗しました。</source>
        <translation>%1  could not be loaded.</translation>
    </message>
    <message>
        <source>%1  未対応のファイル形式です。</source>
        <translation>%1  is of an unsupported format.</translation>
    </message>
    <message>
        <source>最初のファイルです</source>
        <translation>This is the first file.</translation>
    </message>
    <message>
        <source>最後のファイルです</source>
        <translation>This is the last file.</translation>
    </message>
</context>
</TS>
