// The country and language choices of the contact editor: every ISO 3166-1
// two-letter region code and every ISO 639-1 language code with its English
// name from the browser's display names (the code itself where the browser
// has none), sorted by name. Built once when the script loads.

export interface CodeOption {
  code: string;
  name: string;
}

const REGION_CODES = (
  'AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ ' +
  'CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR ' +
  'GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT ' +
  'JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY ' +
  'MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM ' +
  'PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS RU RW ' +
  'SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR TT TV TW TZ ' +
  'UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW'
).split(' ');

const LANGUAGE_CODES = (
  'aa ab ae af ak am an ar as av ay az ba be bg bi bm bn bo br bs ca ce ch co cr cs cu cv cy da de dv dz ' +
  'ee el en eo es et eu fa ff fi fj fo fr fy ga gd gl gn gu gv ha he hi ho hr ht hu hy hz ia id ie ig ii ik io is it iu ' +
  'ja jv ka kg ki kj kk kl km kn ko kr ks ku kv kw ky la lb lg li ln lo lt lu lv mg mh mi mk ml mn mr ms mt my ' +
  'na nb nd ne ng nl nn no nr nv ny oc oj om or os pa pi pl ps pt qu rm rn ro ru rw ' +
  'sa sc sd se sg si sk sl sm sn so sq sr ss st su sv sw ta te tg th ti tk tl tn to tr ts tt tw ty ' +
  'ug uk ur uz ve vi vo wa wo xh yi yo za zh zu'
).split(' ');

function optionsOf(codes: readonly string[], type: 'region' | 'language'): readonly CodeOption[] {
  let names: Intl.DisplayNames | null = null;
  try {
    names = new Intl.DisplayNames(['en'], { type, fallback: 'code' });
  } catch {
    names = null;
  }
  const collator = new Intl.Collator('en');
  return Object.freeze(
    codes
      .map((code) => ({ code, name: names?.of(code) ?? code }))
      .sort((left, right) => collator.compare(left.name, right.name)),
  );
}

export const COUNTRY_OPTIONS = optionsOf(REGION_CODES, 'region');
export const LANGUAGE_CHOICES = optionsOf(LANGUAGE_CODES, 'language');

export const SUGGESTION_LIMIT = 10;

/**
 * The options for a typed text, best first: an exact name (or an empty
 * query), then names starting with it, names containing it, an exact code and
 * codes containing it; at most `limit`, equal ranks in list order.
 */
export function rankSuggestions(options: readonly CodeOption[], query: string, limit = SUGGESTION_LIMIT): CodeOption[] {
  const wanted = query.trim().toLowerCase();
  const ranked: { option: CodeOption; rank: number; index: number }[] = [];
  options.forEach((option, index) => {
    const name = option.name.toLowerCase();
    const code = option.code.toLowerCase();
    let rank: number;
    if (wanted === '' || name === wanted) rank = 0;
    else if (name.startsWith(wanted)) rank = 1;
    else if (name.includes(wanted)) rank = 2;
    else if (code === wanted) rank = 3;
    else if (code.includes(wanted)) rank = 4;
    else return;
    ranked.push({ option, rank, index });
  });
  ranked.sort((left, right) => left.rank - right.rank || left.index - right.index);
  return ranked.slice(0, limit).map((entry) => entry.option);
}

/** The option whose name is the text (trimmed, ignoring case), or null. */
export function optionNamed(options: readonly CodeOption[], name: string): CodeOption | null {
  const wanted = name.trim().toLowerCase();
  if (wanted === '') return null;
  return options.find((option) => option.name.toLowerCase() === wanted) ?? null;
}
