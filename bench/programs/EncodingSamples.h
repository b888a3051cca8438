/*
 * Holds ten constexpr Language records, each pairing an encoding name with a byte-order-mark flag
 * and twelve sentences, plus kLanguages, which fixes the order they are used in. The generator
 * picks record i % 10 for file i, encodes a random run of that record's sentences with the named
 * encoding, and adds the mark bytes itself when the flag is set. The two Russian records share one
 * sentence array, so only the encoding differs between their files. Everything is an inline
 * constexpr variable, so the header can be included in several translation units without duplicate
 * definitions.
 */
#pragma once

// Sentences in the languages whose texts come in each encoding the encoding
// benchmark writes (UTF-8 source). A file is a run of them, so its length and
// its words vary from file to file.

#include <array>

namespace samples {

// One sample encoding: the name goes to QStringEncoder and into encodings.tsv. If the encoder
// reports an error for any sentence, generation stops with exit code 1, so every sentence must be
// representable in its record's encoding.
struct Language {
    const char *encoding; // as Qt and ICU name it
    // When true, the generator prepends the mark bytes after encoding. They go into the sample
    // file but not into the expected UTF-8 copy.
    bool byteOrderMark;
    // The array type fixes the count at twelve, and textOf draws an index below the array's size.
    // A record that lists fewer sentences gets null pointers in the remaining slots.
    std::array<const char *, 12> sentences;
};

// UTF-8 without a mark, and the expected copy is the same text in UTF-8, so each Greek sample is
// byte-for-byte equal to its expected file.
inline constexpr Language kGreek{"UTF-8", false, {
    "Το περασμένο καλοκαίρι πήγαμε διακοπές σε ένα μικρό νησί των Κυκλάδων.",
    "Κάθε πρωί κατεβαίναμε στο λιμάνι για να αγοράσουμε φρέσκο ψωμί και σύκα.",
    "Τα παιδιά κολυμπούσαν ως το απόγευμα, ενώ εμείς διαβάζαμε κάτω από τις ελιές.",
    "Ο ψαράς του χωριού μάς έμαθε πώς να δένουμε τα δίχτυα σωστά.",
    "Ένα βράδυ φάγαμε χταπόδι στα κάρβουνα σε μια ταβέρνα δίπλα στη θάλασσα.",
    "Ο αέρας ήταν ζεστός και μύριζε θυμάρι από τους λόφους.",
    "Ανεβήκαμε με τα πόδια ως το μοναστήρι, που βλέπει όλο τον κόλπο.",
    "Η γιαγιά της σπιτονοικοκυράς μάς κέρασε γλυκό του κουταλιού.",
    "Όταν φυσούσε μελτέμι, τα καράβια έμεναν δεμένα στο λιμάνι.",
    "Την τελευταία μέρα γράψαμε καρτ ποστάλ σε όλους τους φίλους μας.",
    "Υποσχεθήκαμε στον εαυτό μας να ξαναγυρίσουμε του χρόνου.",
    "Ακόμα θυμάμαι το φως της δύσης πάνω στους άσπρους τοίχους.",
}};

// The only record with byteOrderMark set. Its files start with the two mark bytes, followed by two
// bytes per UTF-16 code unit.
inline constexpr Language kGerman{"UTF-16LE", true, {
    "Im letzten Winter sind wir für eine Woche in die Berge gefahren.",
    "Die Hütte lag oberhalb eines kleinen Dorfes, und morgens war alles weiß.",
    "Mein Vater hat jeden Tag früh Brötchen beim Bäcker unten im Tal geholt.",
    "Wir sind Ski gefahren, bis uns die Füße wehgetan haben.",
    "Abends gab es Käsespätzle, heiße Schokolade und lange Gespräche am Ofen.",
    "Meine Schwester hat zum ersten Mal einen Schneemann gebaut, der größer war als sie.",
    "Einmal hat es so stark geschneit, dass wir die Tür kaum öffnen konnten.",
    "Der Nachbar hat uns mit seinem Traktor den Weg freigeräumt.",
    "Auf der Rückfahrt haben wir an einem See gehalten, der ganz zugefroren war.",
    "Die Kinder sind vorsichtig über das Eis gelaufen und haben gelacht.",
    "Zu Hause haben wir die Fotos angeschaut und gleich die nächste Reise geplant.",
    "Nächstes Jahr möchten wir im Frühling wiederkommen, wenn die Wiesen blühen.",
}};

// A single-byte encoding. The sentences carry typographic quotes, apostrophes and a currency sign,
// so they go beyond plain ASCII.
inline constexpr Language kFrench{"windows-1252", false, {
    "L’été dernier, nous avons passé trois semaines dans un petit village près de la côte bretonne.",
    "Chaque matin, la boulangère nous préparait des croissants encore tièdes et un café très fort.",
    "Les enfants jouaient sur la plage jusqu’à ce que la marée remonte et efface leurs châteaux de sable.",
    "Le soir, on dînait dehors : des crêpes, du cidre et parfois une soupe de poissons.",
    "Mon frère a acheté un vieux vélo pour 45 € au marché du dimanche.",
    "« Tu verras, il roule encore très bien », lui avait promis le vendeur.",
    "Nous avons visité l’église romane, dont le clocher penche légèrement vers la mer.",
    "Il a plu deux jours de suite ; nous en avons profité pour lire et jouer aux cartes.",
    "Ma sœur, qui déteste l’eau froide, s’est pourtant baignée chaque après-midi.",
    "Le pêcheur du port nous a montré comment réparer un filet déchiré.",
    "Avant de partir, nous avons promis à nos hôtes de revenir l’année prochaine.",
    "Ce séjour restera pour nous un très beau souvenir de vacances.",
}};

// The Japanese text appears in two encodings (here and in kJapaneseEuc), but each record has its
// own sentences.
inline constexpr Language kJapanese{"Shift_JIS", false, {
    "先週の日曜日、友達と一緒に京都の古いお寺を見に行きました。",
    "朝早く出発したので、電車はまだ空いていて、窓から富士山がよく見えました。",
    "お寺の庭には紅葉がたくさんあって、写真を撮る人で賑わっていました。",
    "昼ご飯には、駅の近くの小さな店で温かいうどんを食べました。",
    "店の主人はとても親切で、この町の歴史について色々と教えてくれました。",
    "午後は川沿いの道を散歩しながら、お土産に抹茶のお菓子を買いました。",
    "帰りの電車では疲れてしまって、二人ともすぐに眠ってしまいました。",
    "来年の春には、桜の季節にもう一度訪ねてみたいと思っています。",
    "日本語の勉強を始めてから三年になりますが、漢字はまだ難しいです。",
    "それでも、毎日少しずつ新聞を読む練習を続けています。",
    "週末にはよく図書館に行って、好きな作家の小説を借ります。",
    "いつか北海道の雪祭りにも行ってみたいです。",
}};

inline constexpr Language kJapaneseEuc{"EUC-JP", false, {
    "私の町には、毎年夏になると大きな花火大会があります。",
    "夕方になると、浴衣を着た人たちが川の土手に集まってきます。",
    "屋台では焼きそばやかき氷、りんご飴などが売られています。",
    "子供のころは、祖父に手を引かれて毎年見に行きました。",
    "最初の花火が上がると、周りの人たちから大きな歓声が起こります。",
    "空いっぱいに広がる光を見ていると、暑さも忘れてしまいます。",
    "最後の大きな花火が終わると、みんなで拍手をして帰ります。",
    "帰り道はとても混雑しますが、それも夏の思い出の一つです。",
    "今年は仕事が忙しくて、行けるかどうかまだ分かりません。",
    "それでも、友人と一緒に浴衣を準備して楽しみに待っています。",
    "写真を撮ったら、遠くに住む家族にも送ろうと思います。",
    "日本の夏の夜は、音と光と人の声でいっぱいです。",
}};

inline constexpr Language kKorean{"EUC-KR", false, {
    "지난 주말에 가족과 함께 부산에 있는 바닷가에 다녀왔습니다.",
    "아침 일찍 기차를 타고 출발해서 점심 전에 도착할 수 있었습니다.",
    "해변에는 사람들이 많았지만 바람이 시원해서 걷기에 좋았습니다.",
    "우리는 시장에서 신선한 생선회와 따뜻한 국수를 먹었습니다.",
    "저녁에는 언덕 위에 있는 작은 카페에서 바다를 바라보며 차를 마셨습니다.",
    "동생은 모래사장에서 예쁜 조개를 많이 주웠습니다.",
    "다음 날에는 오래된 절을 구경하고 근처 공원을 산책했습니다.",
    "돌아오는 길에 비가 조금 내렸지만 모두 즐거운 여행이었다고 말했습니다.",
    "내년 여름에는 제주도에 가 보고 싶습니다.",
    "한국어를 배우는 친구에게 이 이야기를 편지로 써서 보냈습니다.",
    "친구는 답장에서 다음에는 함께 가자고 했습니다.",
    "그날 찍은 사진은 지금도 책상 위에 놓여 있습니다.",
}};

inline constexpr Language kChinese{"GB18030", false, {
    "上个星期天，我和几个朋友一起去北京郊外的长城爬山。",
    "我们早上六点就出发了，路上的车不多，天气也非常好。",
    "到了山脚下，大家先在一家小饭馆吃了热乎乎的饺子和面条。",
    "爬山的时候，虽然台阶很陡，但是沿途的风景让人忘记了疲劳。",
    "站在烽火台上往远处看，连绵的山峰一直延伸到天边。",
    "一位老人告诉我们，这段城墙已经有四百多年的历史了。",
    "下午我们在山顶休息了一会儿，拍了很多照片。",
    "回城的路上，大家都在讨论下一次要去哪里旅行。",
    "我觉得学习中文最难的是声调，但是写汉字也很有意思。",
    "希望明年春天还能和朋友们一起出去走走。",
    "晚上回到家，我把照片整理好发给了每一个人。",
    "这是我来中国以后最难忘的一天。",
}};

inline constexpr Language kTaiwanese{"Big5", false, {
    "上週末我們全家到臺灣南部的小鎮拜訪祖父母。",
    "火車經過一大片稻田，遠處的山上還有一層薄薄的霧。",
    "祖母準備了一桌豐盛的晚餐，有紅燒魚、炒青菜和熱騰騰的雞湯。",
    "吃完飯以後，祖父帶我們到廟口的夜市逛街。",
    "夜市裡人山人海，到處都是賣小吃和玩具的攤位。",
    "我最喜歡的是剛烤好的蔥油餅，又香又脆。",
    "第二天早上，我們騎腳踏車沿著河邊的小路去看日出。",
    "回家以前，祖母送給我們一大袋自己種的水果。",
    "這次旅行讓我更了解家鄉的歷史和文化。",
    "我已經開始期待明年暑假再回來了。",
    "祖父說，他年輕的時候每天都要走很遠的路去上學。",
    "聽完他的故事，我覺得現在的生活真的很幸福。",
}};

// A bare sentence array rather than a Language, so it is not in kLanguages itself. It is used only
// through the two records below.
inline constexpr std::array<const char *, 12> kRussian{
    "Прошлым летом мы всей семьёй ездили на дачу под Петербургом.",
    "Каждое утро бабушка пекла блины и заваривала крепкий чёрный чай.",
    "Днём мы ходили в лес за грибами и ягодами, а вечером купались в озере.",
    "Мой младший брат впервые поймал большую щуку и очень гордился этим.",
    "Когда шёл дождь, мы сидели на веранде и читали старые журналы.",
    "Соседи часто приходили к нам в гости и рассказывали интересные истории.",
    "В конце августа ночи стали холоднее, и мы разжигали камин.",
    "Уезжать в город совсем не хотелось, но начиналась учёба.",
    "Я до сих пор вспоминаю запах сосен и тишину летних вечеров.",
    "Надеюсь, что следующим летом мы снова соберёмся все вместе.",
    "Дедушка обещал научить меня строить настоящую деревянную лодку.",
    "Мы договорились начать работу в первые же выходные июня.",
};

// This record and the next share kRussian, so their files hold identical text and differ only in
// bytes. The words alone cannot tell the two encodings apart.
inline constexpr Language kRussianKoi8{"KOI8-R", false, kRussian};
inline constexpr Language kRussianWindows{"windows-1251", false, kRussian};

// The order sets which encoding each file gets. For example, file 13 uses 13 % 10 = 3, which is
// kJapanese (Shift_JIS). CRLF goes to files with i % 5 == 4, and since 10 is a multiple of 5 those
// are always indices 4 and 9 here, kJapaneseEuc and kRussianWindows. Reordering or resizing this
// array changes which encodings are tested with CRLF.
inline constexpr std::array<const Language *, 10> kLanguages{
    &kGreek, &kGerman, &kFrench, &kJapanese, &kJapaneseEuc, &kKorean, &kChinese, &kTaiwanese, &kRussianKoi8,
    &kRussianWindows,
};

} // namespace samples
