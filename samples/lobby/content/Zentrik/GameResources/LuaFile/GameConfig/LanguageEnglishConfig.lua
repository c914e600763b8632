-- Localised texts: one entry per key, one field per language.
return {
    [1] = { ID = 1, Key = "login_title", English = "Welcome to the lobby", Hin = "लॉबी में आपका स्वागत है",
            Mar = "लॉबीमध्ये आपले स्वागत आहे", Ben = "লবিতে স্বাগতম", Guj = "લોબીમાં આપનું સ્વાગત છે",
            Tel = "లాబీకి స్వాగతం", Ara = "مرحبا بك في الردهة" },
    [2] = { ID = 2, Key = "login_button", English = "Play as guest", Hin = "अतिथि के रूप में खेलें",
            Mar = "पाहुणे म्हणून खेळा", Ben = "অতিথি হিসেবে খেলুন", Guj = "મહેમાન તરીકે રમો",
            Tel = "అతిథిగా ఆడండి", Ara = "العب كضيف" },
    [3] = { ID = 3, Key = "town_play", English = "Play", Hin = "खेलें", Mar = "खेळा", Ben = "খেলুন",
            Guj = "રમો", Tel = "ఆడండి", Ara = "العب" },
}
