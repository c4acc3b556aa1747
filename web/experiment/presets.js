// The fair-test presets: each fills the model's and the overrides' fields with what it holds
// and says in one sentence what that is and why. The percentages and seeds stay as typed.

// The program's model as the form writes it: empty overrides follow the percentage.
const kProgram = { cut: '', mutation: '', sexual: '', population: '100', genes: '24', generations: '70',
                   fitness: 'value', crossover: 'half' };

export const kPresets = [
  {
    id: 'program',
    label: 'As the program does',
    fields: { ...kProgram },
    says: 'Each percentage P also sets the cut to 3 + P/5, as Tavrin’s Plot does: sex and the strength of ' +
          'selection change together, so a difference may come from either.',
  },
  {
    id: 'fair',
    label: 'A fair test',
    fields: { ...kProgram, cut: '3' },
    says: 'The cut is held at 3 for every percentage, so that the share of sex is the only thing that ' +
          'differs between the runs.',
  },
  {
    id: 'ones',
    label: 'Genes counted alike',
    fields: { ...kProgram, cut: '3', fitness: 'ones' },
    says: 'The cut is held at 3 and every gene counts the same (fitness ones): with the program’s fitness ' +
          'the top gene outweighs all the others together, which leaves sex nothing to combine.',
  },
];

// The preset whose fields the form's texts match, or null.
export function presetOf(texts) {
  return kPresets.find((p) => Object.entries(p.fields).every(([name, value]) => (texts[name] ?? '').trim() === value)) || null;
}
